#!/usr/bin/python3
"""Encrypts bytes into a collection payload with pycryptodome, independent
of the converter's own cipher.

A payload is the plaintext, pad bytes, then one byte counting the pad
bytes, the whole a multiple of 8 bytes, Blowfish-ECB encrypted.  A payload
block stores its two 32-bit words little-endian while pycryptodome (like
the published Blowfish vectors) reads them big-endian, so every 4-byte half
is byte-reversed before and after pycryptodome's ECB call.

Needs the system interpreter's pycryptodome (Debian python3-pycryptodome).
"""

from Cryptodome.Cipher import Blowfish

BLOCK = 8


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
