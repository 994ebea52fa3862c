#!/usr/bin/env python3
"""Makes small zip archives whose members have stored names, comments and
extra fields that a rewrite of the archive must carry over byte for byte,
or refuse to write when it cannot.

Usage: make_zip_samples.py OUT_DIR [IMAGE [SAMPLE...]]
       make_zip_samples.py --fuzz-corpus DIR

Writes SAMPLE.zip into OUT_DIR for each sample named (all when none is),
with the bytes of the file IMAGE as the image member (a small filler when
no IMAGE is given). With --fuzz-corpus, every sample is written into DIR as
two inputs of zip_rewrite_fuzz instead, each the archive after a leading
byte that makes the target read it as one: byte 2 asks for the new name
"game.smc" (the base name most samples' image has already), byte 0 for
another name.

The archives come from Python's zipfile module. A name with a NUL byte in
it cannot be made there, so it is written with a stand-in of the same
length and patched in the local and the central header afterwards.
Python 3 standard library only.
"""

import os
import struct
import sys
import zipfile

DATE = (2001, 2, 3, 4, 5, 6)
NO_DATE = (1980, 0, 0, 0, 0, 0)  # stored as 0, as vexl writes its own members

# Stored names, comments and extra fields the samples use.
LONG_NAME = "d00_" + "x" * 131 + "/" + "y" * 133 + "/game.smc"  # 278 bytes
NUL_FOLDER = b"\0di/"
NUL_IMAGE_NAME = b"ro\0ms/game.smc"
UTF8_IMAGE_NAME = "Spiele/Pokémon – ポケモン.smc"  # stored with the UTF-8 flag
ODD_ARCHIVE_COMMENT = ("Sammlung: Pokémon, ポケモン. ".encode() + bytes(range(0x80, 0x100))) * 12
ODD_MEMBER_COMMENT = bytes(range(0xFF, 0x7F, -1)) * 9 + "läs mig först".encode()
CUSTOM_EXTRA = struct.pack("<HH", 0xCAFE, 6) + b"vexl\x00\xff"
DAMAGED_TAIL = b"\x07\x08\x09"  # too short to be a field of its own
# A zip64 block beside sizes the headers hold in 32 bits, so that no reader
# needs its values. minizip's reader skips only its head and walks its bytes
# as fields: it then takes "wrong!" for a 6-byte comment after the extra field.
ZIP64_BLOCK = struct.pack("<HH", 1, 16) + struct.pack("<HH", 0x4242, 6) + b"filler" + b"wrong!"


def member(name, data, comment=b"", extra=b"", folder=False, method=zipfile.ZIP_DEFLATED, date=DATE):
    return {"name": name, "data": data, "comment": comment, "extra": extra, "folder": folder,
            "method": method, "date": date}


def samples(image):
    readme = b"Read me first.\n" * 40
    notes = bytes(range(256)) * 3
    return {
        "long-name": ([member(LONG_NAME, image), member("readme.txt", readme)], b""),
        "utf8-image-name": ([member(UTF8_IMAGE_NAME, image), member("readme.txt", readme)], b""),
        "nul-folder": ([member(NUL_FOLDER, b"", folder=True), member("game.smc", image)], b""),
        "nul-image-name": ([member(NUL_IMAGE_NAME, image), member("readme.txt", readme)], b""),
        "nul-member-comment": ([member("game.smc", image), member("readme.txt", readme, comment=b"see\0below")],
                               b""),
        "nul-archive-comment": ([member("game.smc", image), member("readme.txt", readme)], b"top\0tail"),
        "odd-fields": ([member("docs/", b"", folder=True),
                        member("docs/läs mig.txt", readme, comment=ODD_MEMBER_COMMENT, extra=CUSTOM_EXTRA),
                        member("game.smc", image, comment=b"the game"),
                        member("notes.nfo", notes, comment=b"\xff" * 300, method=zipfile.ZIP_STORED,
                               date=NO_DATE)],
                       ODD_ARCHIVE_COMMENT),
        "damaged-extra": ([member("readme.txt", readme, extra=CUSTOM_EXTRA + DAMAGED_TAIL), member("game.smc", image)],
                          b""),
        # minizip's reader looks for the comment in the wrong place after
        # these two extra fields.
        "damaged-extra-comment": ([member("game.smc", image),
                                   member("readme.txt", readme, extra=CUSTOM_EXTRA + DAMAGED_TAIL, comment=b"a note")],
                                  b""),
        "zip64-extra-comment": ([member("game.smc", image),
                                 member("readme.txt", readme, extra=ZIP64_BLOCK + CUSTOM_EXTRA, comment=b"a note")],
                                b""),
    }


def stand_in(name):
    """A text name of the same length for a name given as bytes."""
    if isinstance(name, str):
        return name, None
    text = "".join("_" if b == 0 else chr(b) for b in name)
    return text, name


def patch_names(archive, patches):
    """Writes each stored name over its stand-in in the local and the
    central header, found by the headers' own offsets."""
    data = bytearray(archive)
    end = data.rfind(b"PK\x05\x06")
    entries, = struct.unpack_from("<H", data, end + 10)
    at, = struct.unpack_from("<I", data, end + 16)
    for _ in range(entries):
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, at + 28)
        local, = struct.unpack_from("<I", data, at + 42)
        name = bytes(data[at + 46:at + 46 + name_length])
        if name in patches:
            new = patches[name]
            data[at + 46:at + 46 + name_length] = new
            assert bytes(data[local + 30:local + 30 + name_length]) == name
            data[local + 30:local + 30 + name_length] = new
        at += 46 + name_length + extra_length + comment_length
    return bytes(data)


def make_zip(members, archive_comment, path):
    patches = {}
    with zipfile.ZipFile(path, "w") as z:
        for m in members:
            name, stored = stand_in(m["name"])
            if stored is not None:
                patches[name.encode("ascii")] = stored
            info = zipfile.ZipInfo(name, m["date"])
            info.compress_type = zipfile.ZIP_STORED if m["folder"] else m["method"]
            info.external_attr = (0o40755 << 16 | 0x10) if m["folder"] else 0o644 << 16
            info.comment = m["comment"]
            info.extra = m["extra"]
            z.writestr(info, m["data"])
        z.comment = archive_comment
    if patches:
        with open(path, "rb") as f:
            archive = f.read()
        with open(path, "wb") as f:
            f.write(patch_names(archive, patches))


def filler_image():
    """A small image that the fuzz target's size check accepts."""
    return bytes((i * 7 + (i >> 8)) & 0xFF for i in range(0x2000))


def main(argv):
    if len(argv) == 3 and argv[1] == "--fuzz-corpus":
        out = argv[2]
        os.makedirs(out, exist_ok=True)
        tmp = os.path.join(out, ".sample.zip")
        for name, (members, comment) in samples(filler_image()).items():
            make_zip(members, comment, tmp)
            with open(tmp, "rb") as f:
                archive = f.read()
            # Even first bytes: the archive as given; 2 keeps the image's
            # base name "game.smc", 0 renames it.
            for lead in (0, 2):
                with open(os.path.join(out, "sample-%s-%d" % (name, lead)), "wb") as f:
                    f.write(bytes([lead]) + archive)
        os.remove(tmp)
        return 0
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    image = filler_image()
    if len(argv) > 2:
        with open(argv[2], "rb") as f:
            image = f.read()
    known = samples(image)
    wanted = argv[3:] or list(known)
    for name in wanted:
        if name not in known:
            sys.stderr.write("unknown sample: %s\n" % name)
            return 2
        members, comment = known[name]
        make_zip(members, comment, os.path.join(out, name + ".zip"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
