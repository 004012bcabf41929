#!/usr/bin/python3
"""Writes the encrypted-payload fixtures under tests/fixtures/blowfish/.

Each fixture NAME has three files:
  NAME.key    the key, raw bytes
  NAME.plain  the plaintext the payload decrypts to
  NAME.enc    the payload: plaintext, pad bytes, then one byte counting the
              pad bytes, the whole a multiple of 8 bytes, Blowfish-ECB
              encrypted

The encryption comes from pycryptodome, independent of the converter's own
cipher.  A payload block stores its two 32-bit words little-endian while
pycryptodome (like the published Blowfish vectors) reads them big-endian, so
every 4-byte half is byte-reversed before and after pycryptodome's ECB call.

Run with the system interpreter (Debian package python3-pycryptodome):
    /usr/bin/python3 tools/make-blowfish-fixtures.py
The output is deterministic; the files are committed so tests need no Python.
"""

import pathlib

from Cryptodome.Cipher import Blowfish

BLOCK = 8
OUT = pathlib.Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "blowfish"


def reverse_halves(data: bytes) -> bytes:
    """Swaps the byte order of every 4-byte word."""
    return b"".join(data[i:i + 4][::-1] for i in range(0, len(data), 4))


def ecb_encrypt(key: bytes, data: bytes) -> bytes:
    assert len(data) % BLOCK == 0
    return reverse_halves(Blowfish.new(key, Blowfish.MODE_ECB).encrypt(reverse_halves(data)))


def pad_bytes(count: int) -> bytes:
    """Non-zero filler, so that a decoder keeping pad bytes shows it."""
    return bytes((0x5A + 37 * i) & 0xFF for i in range(count))


def standard_pad(length: int) -> int:
    """The smallest pad count that makes plaintext + pad + count byte whole blocks."""
    return (-(length + 1)) % BLOCK


def payload(key: bytes, plain: bytes, pad: int) -> bytes:
    body = plain + pad_bytes(pad) + bytes([pad])
    return ecb_encrypt(key, body)


def text(lines: int) -> bytes:
    rows = [f"{n:04d}\tlink {n * 7919 % 10007}\thttp://example.org/page/{n}\r\n" for n in range(lines)]
    return "".join(rows).encode("ascii")


def write(name: str, key: bytes, plain: bytes, enc: bytes) -> None:
    (OUT / f"{name}.key").write_bytes(key)
    (OUT / f"{name}.plain").write_bytes(plain)
    (OUT / f"{name}.enc").write_bytes(enc)


def main() -> None:
    OUT.mkdir(parents=True, exist_ok=True)
    quail = b"quail"

    # Text over many blocks: 155 blocks, so the bulk loop and its remainder both run.
    plain = text(30)[:1234]
    write("quail-text", quail, plain, payload(quail, plain, standard_pad(len(plain))))

    # Nothing but padding: one block, seven pad bytes and the count 7.
    write("quail-empty", quail, b"", payload(quail, b"", 7))

    # Every byte value; 255 bytes plus the count byte fill whole blocks, pad 0.
    plain = bytes(range(255))
    write("quail-all-bytes", quail, plain, payload(quail, plain, 0))

    # A pad longer than a block: the count is taken as it is, not modulo 8.
    plain = b"pad count beyond one block"
    pad = 8 * 3 + standard_pad(len(plain))
    write("quail-long-pad", quail, plain, payload(quail, plain, pad))

    # 17 bytes: two encrypted blocks and a trailing byte that stays as stored
    # and is itself the pad count (3), so the plaintext is 13 bytes.
    blocks = b"sixteen bytes!!\n"
    enc = ecb_encrypt(quail, blocks) + bytes([3])
    write("quail-tail17", quail, blocks[:13], enc)

    # The largest pad, 255 bytes, after more plaintext than the smallest
    # streaming buffer holds: 704 + 255 + 1 = 960 bytes, whole blocks.
    plain = text(40)[:704]
    write("quail-max-pad", quail, plain, payload(quail, plain, 255))

    # 125 encrypted blocks and a raw tail of 5 bytes whose last, as stored,
    # counts 40 pad bytes: the pad reaches back from the raw tail into the
    # decrypted blocks, leaving 1005 - 41 = 964 bytes.
    blocks = text(40)[:1000]
    tail = bytes([0xF1, 0xF2, 0xF3, 0xF4, 40])
    write("quail-tail-pad", quail, blocks[:964], ecb_encrypt(quail, blocks) + tail)

    # Key bytes of 0x80 and above: they must enter the key schedule unsigned.
    key = bytes([0xE9, 0x74, 0xE9, 0xFF, 0x80, 0x63, 0x61, 0x66, 0xC3, 0xA9])
    plain = text(6)
    write("high-bit-key", key, plain, payload(key, plain, standard_pad(len(plain))))

    # 56 distinct key bytes, the longest key pycryptodome takes.
    key = bytes((0x11 + 29 * i) & 0xFF for i in range(56))
    plain = text(4)
    write("key-56", key, plain, payload(key, plain, standard_pad(len(plain))))

    # A 100-byte key: the schedule reads only key bytes 0-71.  This key is a
    # 50-byte phrase twice, so byte i (i < 72) is phrase[i mod 50] and the
    # phrase alone schedules identically; pycryptodome gets the phrase.
    phrase = bytes((0xC1 + 53 * i) & 0xFF for i in range(50))
    key = phrase * 2
    plain = text(3)
    write("key-100", key, plain, payload(phrase, plain, standard_pad(len(plain))))


if __name__ == "__main__":
    main()
