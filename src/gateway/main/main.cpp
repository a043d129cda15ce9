// kivo_gateway: the loopback WebSocket gateway. Its start-up and protocol arrive in a later step.

int main() { return 0; }
