#!/usr/bin/python3
"""Deterministic sample data for the LZH fixtures and the decode benchmark.

Link-database text is what compressed collection payloads mostly hold:
records of URLs, titles, descriptions and timestamps, with Latin-1 letters
here and there.  Everything comes from a small xorshift generator seeded by
the caller, so the bytes are the same on every machine and Python version.

    linkdb_text.py SIZE OUTPUT [SEED]    writes SIZE bytes of text
"""

import sys


class Rng:
    """xorshift64*: small, fast enough, and fully defined here."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF

    def next(self):
        x = self.state
        x ^= x >> 12
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= x >> 27
        self.state = x
        return (x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        return (self.next() >> 11) % n

    def pick(self, items):
        return items[self.below(len(items))]


WORDS = (
    "the of and to in for is on that by this with you it not or be are from at "
    "as your all have new more an was we will home can us about if page my has "
    "search free but our one other do no information time they site he up may "
    "what which their news out use any there see only so his when contact here "
    "business who web also now help get view online first am been would how "
    "were me services some these click its like service than find price date "
    "back top people had list name just over state year day into email two "
    "health world next used go work last most products music buy data make "
    "them should product system post her city add policy number such please "
    "available copyright support message after best software then jan good "
    "video well where info rights public books high school through each links "
    "she review years order very privacy book items company read group need"
).split()

# Latin-1 words: the text is stored in that code page.
ACCENTED = [w.encode("latin-1") for w in (
    "café", "Übersicht", "größe", "naïve", "résumé", "façade", "Straße",
    "Ångström", "señor", "déjà", "Müller", "crème", "Zürich", "über",
)]

HOSTS = (
    "www.example.com", "news.example.org", "shop.example.net", "docs.example.de",
    "blog.example.co.uk", "forum.example.fr", "www.example.edu", "files.example.info",
)
PATHS = ("index.html", "articles", "2026", "products", "view.php", "topics",
         "downloads", "about", "archive", "search", "en", "de", "page")
FOLDERS = ("Bookmarks", "Work", "Reading", "Shopping", "Travel", "Reference",
           "News", "Software", "Music", "Recipes")


def words(rng, count):
    out = []
    for _ in range(count):
        if rng.below(23) == 0:
            out.append(rng.pick(ACCENTED))
        else:
            out.append(rng.pick(WORDS).encode("ascii"))
    return b" ".join(out)


def date(rng):
    return b"%02d/%02d/%04d %02d:%02d:%02d" % (
        1 + rng.below(12), 1 + rng.below(28), 2000 + rng.below(27),
        rng.below(24), rng.below(60), rng.below(60))


def url(rng):
    steps = [rng.pick(PATHS) for _ in range(1 + rng.below(3))]
    query = b"?id=%d" % rng.below(100000) if rng.below(3) == 0 else b""
    return b"http://%s/%s%s" % (rng.pick(HOSTS).encode(), "/".join(steps).encode(), query)


def record(rng, number):
    title = words(rng, 2 + rng.below(6)).capitalize()
    lines = [
        b"[%d]" % number,
        b"Title=" + title,
        b"URL=" + url(rng),
        b"Folder=" + rng.pick(FOLDERS).encode(),
        b"Added=" + date(rng),
        b"Visited=" + date(rng),
    ]
    if rng.below(2):
        lines.append(b"Description=" + words(rng, 5 + rng.below(25)) + b".")
    if rng.below(4) == 0:
        lines.append(b"Keywords=" + b", ".join(rng.pick(WORDS).encode() for _ in range(3)))
    return b"\r\n".join(lines) + b"\r\n\r\n"


def generate(size, seed=1):
    """Exactly `size` bytes of link-database text."""
    rng = Rng(seed)
    chunks = []
    total = 0
    number = 1
    while total < size:
        chunk = record(rng, number)
        chunks.append(chunk)
        total += len(chunk)
        number += 1
    return b"".join(chunks)[:size]


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    size = int(argv[1])
    seed = int(argv[3]) if len(argv) == 4 else 1
    # Written in pieces so that 64 MiB does not need the whole list at once.
    rng_seed = seed
    with open(argv[2], "wb") as out:
        written = 0
        while written < size:
            piece = generate(min(size - written, 1 << 22), rng_seed)
            out.write(piece)
            written += len(piece)
            rng_seed += 1


if __name__ == "__main__":
    main(sys.argv)
