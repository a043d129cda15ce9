// The most recent screen image a screen tool took (base64 JPEG), waiting for the next XML
// tool-loop round to hand it to the model. One slot for the whole page.
let slot: string | null = null;

export function put_capture(image: string): void {
  slot = image;
}

// Hands the image over and empties the slot.
export function take_capture(): string | null {
  const image = slot;
  slot = null;
  return image;
}
