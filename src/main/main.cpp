// kivo_desk: the desktop program. Start-up, the shell and the command table arrive in later steps.

int main() { return 0; }
