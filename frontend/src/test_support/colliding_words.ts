// Capitalised words that all share one value of the plain string hash h = h * 31 + c (32 bits):
// the words a table hashed without a secret key can be flooded with.
import { random_from } from './markdown_texts';

const BLOCK_LETTERS = 7;

// Two blocks of 7 lowercase letters whose h * 31 + c values agree in 32 bits; two random blocks
// collide after about 80,000 tries.
function find_blocks(): [string, string] {
  const r = random_from(1);
  const seen = new Map<number, string>();
  for (;;) {
    let block = '';
    let hash = 0;
    for (let i = 0; i < BLOCK_LETTERS; i++) {
      const code = 97 + Math.floor(r() * 26);
      block += String.fromCharCode(code);
      hash = (Math.imul(hash, 31) + code) | 0;
    }
    const other = seen.get(hash);
    if (other !== undefined && other !== block) return [other, block];
    seen.set(hash, block);
  }
}

let blocks: [string, string] | null = null;

// 2 ** bits distinct words of one length: "Q" and `bits` blocks, each one of the two; swapping one
// block for the other leaves the hash of the whole word as it was.
export function colliding_words(bits: number): string[] {
  const [a, b] = (blocks ??= find_blocks());
  return Array.from({ length: 2 ** bits }, (_, n) => `Q${Array.from({ length: bits }, (_, bit) => ((n >>> bit) & 1 ? b : a)).join('')}`);
}
