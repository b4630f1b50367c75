// The host picks each answer's media type by sniffing the leading bytes of the file, and
// the web view decodes what it is given: these checks keep the committed media files in
// the exact forms both rely on.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { describe, expect, it } from "vitest";

const assets = path.dirname(fileURLToPath(import.meta.url));
const read = (key: string): Buffer => readFileSync(path.join(assets, key));

function checkPng(bytes: Buffer, size: number): void {
  expect(bytes.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  expect(bytes.toString("latin1", 12, 16)).toBe("IHDR");
  expect([bytes.readUInt32BE(16), bytes.readUInt32BE(20)]).toEqual([size, size]);
  // 8 bits per channel, colour type 6 (RGBA): the window icon is handed over as RGBA.
  expect([bytes[24], bytes[25]]).toEqual([8, 6]);
}

function checkIco(bytes: Buffer): void {
  expect(bytes.subarray(0, 4)).toEqual(Buffer.from([0, 0, 1, 0]));
  expect(bytes.readUInt16LE(4)).toBe(1); // exactly one image
  const [width, height, , , , bitCount, length, offset] = [
    bytes[6], bytes[7], bytes[8], bytes[9], bytes.readUInt16LE(10), bytes.readUInt16LE(12),
    bytes.readUInt32LE(14), bytes.readUInt32LE(18),
  ];
  expect([width, height, bitCount]).toEqual([32, 32, 32]);
  expect(offset + length).toBe(bytes.length);
  // A bitmap image: its header repeats the size, with the height doubled for the mask.
  expect(bytes.readUInt32LE(offset)).toBe(40);
  expect([bytes.readInt32LE(offset + 4), bytes.readInt32LE(offset + 8), bytes.readUInt16LE(offset + 14)])
    .toEqual([32, 64, 32]);
}

function box(bytes: Buffer, type: string): number {
  const at = bytes.indexOf(type, 0, "latin1");
  expect(at, `${type} box`).toBeGreaterThan(0);
  return at + 4; // first byte after the box type
}

function checkM4a(bytes: Buffer): void {
  expect(bytes.toString("latin1", 4, 11)).toBe("ftypM4A");
  expect(bytes.indexOf("mp4a", 0, "latin1")).toBeGreaterThan(0);
  // Length after the edit list trims the encoder's lead-in: 97,101 samples at 44.1 kHz.
  const mvhd = box(bytes, "mvhd");
  expect(bytes[mvhd]).toBe(0);
  const timescale = bytes.readUInt32BE(mvhd + 12);
  const elst = box(bytes, "elst");
  expect(bytes.readUInt32BE(elst + 4)).toBe(1);
  expect(bytes.readUInt32BE(elst + 8) / timescale).toBeCloseTo(97101 / 44100, 3);
  const mdhd = box(bytes, "mdhd");
  expect(bytes.readUInt32BE(mdhd + 12)).toBe(44100);
}

// Kilobits per second by the header's bit-rate index, MPEG-1 Layer III.
const mp3BitRates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];

// The other built-ins: MPEG-1 Layer III, mono (its VBR header after 17 bytes of side info),
// and small, since each lives in the executable.
function checkSmallMp3(bytes: Buffer): void {
  expect([bytes[0], bytes[1]]).toEqual([0xff, 0xfb]);
  expect(bytes[3]! >> 6).toBe(3);
  expect(bytes.toString("latin1", 21, 25)).toBe("Xing");
  expect(bytes.length).toBeLessThan(16 * 1024);
}

function checkMp3(bytes: Buffer): void {
  // The first frame carries the VBR header with the frame count (after 32 bytes of side info).
  expect(bytes.toString("latin1", 36, 40)).toBe("Xing");
  expect(bytes.readUInt32BE(40) & 1).toBe(1);
  expect(bytes.readUInt32BE(44)).toBe(119);
  // Walk every frame: each an MPEG-1 Layer III frame without CRC (FF FB, which is also how
  // the file is recognised), 48,000 Hz; the audio frames joint stereo; nothing left over.
  const modes: number[] = [];
  let at = 0;
  while (at < bytes.length) {
    expect([bytes[at], bytes[at + 1]], `frame at ${at}`).toEqual([0xff, 0xfb]);
    const rate = mp3BitRates[bytes[at + 2]! >> 4];
    expect((bytes[at + 2]! >> 2) & 0x3).toBe(1); // 48,000 Hz
    expect(rate).toBeGreaterThan(0);
    modes.push(bytes[at + 3]! >> 6);
    at += Math.floor((144 * rate! * 1000) / 48000) + ((bytes[at + 2]! >> 1) & 1);
  }
  expect(at).toBe(bytes.length);
  const audio = modes.slice(1);
  expect(audio).toHaveLength(119);
  expect(new Set(audio)).toEqual(new Set([1]));
}

function checkTrueType(bytes: Buffer): void {
  expect(bytes.subarray(0, 5)).toEqual(Buffer.from([0, 1, 0, 0, 0]));
}

describe("committed media files", () => {
  it.each([
    ["favicon-focus-32x32.png", (b: Buffer) => checkPng(b, 32)],
    ["favicon-focus-96x96.png", (b: Buffer) => checkPng(b, 96)],
    ["favicon-focus-128x128.png", (b: Buffer) => checkPng(b, 128)],
    ["favicon-focus-196x196.png", (b: Buffer) => checkPng(b, 196)],
    ["icon-256x256.png", (b: Buffer) => checkPng(b, 256)],
    ["logo.png", (b: Buffer) => checkPng(b, 500)],
    ["logo1.png", (b: Buffer) => checkPng(b, 192)],
    ["logo2.png", (b: Buffer) => checkPng(b, 512)],
    ["favicon.ico", checkIco],
    ["sounds/start.m4a", checkM4a],
    ["sounds/short_break_start.m4a", checkM4a],
    ["sounds/long_break_start.m4a", checkM4a],
    ["sounds/end.mp3", checkMp3],
    ["sounds/bell.mp3", checkSmallMp3],
    ["sounds/soft_chime.mp3", checkSmallMp3],
    ["sounds/digital_beep.mp3", checkSmallMp3],
    ["sounds/wood_block.mp3", checkSmallMp3],
    ["_next/static/media/62d9adcfca7e81f5-s.p.ttf", checkTrueType],
    ["_next/static/media/0fc6f5e9d9c3e206-s.p.ttf", checkTrueType],
    ["404.html", (b: Buffer) => expect(b.toString("utf8")).toMatch(/^<!DOCTYPE html/)],
  ])("%s", (key, check) => {
    check(read(key));
  });

  it("has three different start clips", () => {
    const clips = ["start", "short_break_start", "long_break_start"].map((name) =>
      read(`sounds/${name}.m4a`).toString("base64"),
    );
    expect(new Set(clips).size).toBe(3);
  });

  it("keeps the two font faces distinct and their licence beside them", () => {
    const media = "_next/static/media/";
    expect(read(`${media}62d9adcfca7e81f5-s.p.ttf`).equals(read(`${media}0fc6f5e9d9c3e206-s.p.ttf`))).toBe(false);
    expect(read(`${media}LICENSE-Quicksand.txt`).toString("utf8")).toContain("SIL Open Font License");
  });
});
