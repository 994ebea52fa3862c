#!/usr/bin/env python3
"""Lists a zip archive as it is stored, for tests that compare archives
before and after a rewrite without trusting the zip library under test.

Usage: zip_listing.py ARCHIVE

The first line is the archive comment in hex. Then one line per entry of
the central directory, in its order:
  NAME LOCAL-NAME key=value...
names in hex; the values are those of the central header (version made by,
flags, method, DOS date and time, CRC-32, sizes, attributes, extra field and
comment in hex), the local header's extra field, and the SHA-256 of the
member's stored (compressed) bytes. Python 3 standard library only; the
headers are read with struct, so a damaged extra field or a NUL in a name
is shown as it is.
"""

import hashlib
import struct
import sys


def listing(data):
    end = data.rfind(b"PK\x05\x06")
    if end < 0:
        raise ValueError("no end of central directory")
    entries, size, at, comment_length = struct.unpack_from("<HIIH", data, end + 10)
    lines = [data[end + 22:end + 22 + comment_length].hex()]
    for _ in range(entries):
        if data[at:at + 4] != b"PK\x01\x02":
            raise ValueError("central header expected at %d" % at)
        (made_by, _needed, flags, method, dos_time, dos_date, crc, packed, unpacked, name_length, extra_length,
         comment_length, _disk, internal, external, local) = struct.unpack_from("<HHHHHHIIIHHHHHII", data, at + 4)
        name = data[at + 46:at + 46 + name_length]
        extra = data[at + 46 + name_length:at + 46 + name_length + extra_length]
        comment = data[at + 46 + name_length + extra_length:at + 46 + name_length + extra_length + comment_length]
        if data[local:local + 4] != b"PK\x03\x04":
            raise ValueError("local header expected at %d" % local)
        local_name_length, local_extra_length = struct.unpack_from("<HH", data, local + 26)
        local_name = data[local + 30:local + 30 + local_name_length]
        local_extra = data[local + 30 + local_name_length:local + 30 + local_name_length + local_extra_length]
        start = local + 30 + local_name_length + local_extra_length
        stored = hashlib.sha256(data[start:start + packed]).hexdigest()
        lines.append("%s %s made_by=%d flags=%d method=%d date=%d time=%d crc=%08x packed=%d unpacked=%d "
                     "internal=%d external=%d extra=%s local_extra=%s comment=%s stored=%s" %
                     (name.hex(), local_name.hex(), made_by, flags, method, dos_date, dos_time, crc, packed,
                      unpacked, internal, external, extra.hex(), local_extra.hex(), comment.hex(), stored))
        at += 46 + name_length + extra_length + comment_length
    return lines


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        lines = listing(data)
    except (ValueError, struct.error) as e:
        sys.stderr.write("%s: %s\n" % (argv[1], e))
        return 1
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
