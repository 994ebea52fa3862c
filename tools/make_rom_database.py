#!/usr/bin/env python3
"""Builds the compiled-in dump database of vexl from public dump lists.

Usage: make_rom_database.py [SOURCE_DIR [OUTPUT_DIR]]
  SOURCE_DIR  the rom-db data folder (default: ../shared/data/rom-db beside
              the checkout)
  OUTPUT_DIR  where the two generated files go (default: vexl/analysis)

Writes database_counts.h (the table sizes) and database_tables.cpp (rom_db,
trash_db, genre_db, licensee_names). The output depends on the sources
alone: same sources, same bytes. Python 3 standard library only.

Sources read (paths relative to SOURCE_DIR):
  libretro-database/metadat/no-intro/Nintendo - {Super Nintendo
      Entertainment System,Sufami Turbo,Satellaview}.dat   the dumps
  libretro-database/metadat/genre/<same three>.dat         genres, by CRC-32
  libretro-database/metadat/tosec/Nintendo - Super Nintendo Entertainment
      System.dat                                           fix results
  no-intro-parent-clone/*.xml|*.dat                        parents, verified
  peripherals/controllers.tsv                              controller ports
  licensees/licensees.tsv                                  publisher names
  derived/trash-candidates-tosec.tsv                       known bad dumps

How each field is made:
  crc32, md5     the rom line of the dump list (one record per dump of the
                 three lists; keys must be unique, the script stops if not).
                 The dumps that -fix repairs images to (FIX_RESULTS) but
                 that none of the three lists holds are taken from the TOSEC
                 list, under its game name (already in the "Title (Region)
                 (tags)" form of the other lists) and with "TOSEC" as their
                 list name; a missing one stops the script. They take their
                 8.3 names after every other dump, so that they never push
                 one of those to another name.
  country        the region tag, the first parenthesised tag of the rom name
                 made only of region names: "World" -> 18, "Japan, USA" -> 14,
                 any other list -> its first region; a region without a code
                 (Hong Kong, Taiwan, Peru, Asia ...) -> 255.
  revision       "Rev N" (N 1..15) -> N; "vX.Y" with X 1..8, Y 0..15 and
                 a non-zero code -> (X-1)<<4 | Y (v1.02 reads as 1.2). Any
                 other version tag (v1.0, v0.9.0, v1.0.1 ...) stays in
                 full_name and the revision is 0.
                 Only the first revision-like tag is taken.
  full_name      the rom name without extension, region, language ("En",
                 "En,Fr,De", "Zh-Hant" ...) and the taken revision tag; all
                 other tags stay, in their order. Where dumps would then share
                 a rename target (full name and country/revision suffix, case
                 and blanks aside), the group puts back the first of: the
                 list name ("Satellaview", "Sufami Turbo", "TOSEC"), language, region,
                 ... (KEEP_OPTIONS) that tells them apart.
                 Names over 71 characters are shortened (shortened_names):
                 tags that some dump of the same title and suffix lacks are
                 kept; the others are kept from the left while they fit; the
                 title loses whole phrases (cut before " - ", " + ", ", ",
                 ": " or a parenthesised group) from its end, or where that
                 form's target is taken, from its start; last, a kept tag may
                 lose its leading phrases. Never a cut inside a phrase or
                 parentheses; the first form whose rename target no other
                 record has is taken, else the script stops. Before writing,
                 the script checks that every full name is well formed and
                 that no two records share a rename target or an 8.3 name.
  parent_name    the title (the name before its region tag) of the dump's
                 parent in the parent/clone list (joined by CRC-32, then MD5;
                 a parent is its own parent), else the dump's own title.
  verified       1 when the parent/clone list marks the rom "verified".
  port1, port2   controllers.tsv rows joined by CRC-32 (rows without a dump
                 are skipped). The code column is the controller code ("7?"
                 read as 7). A row without a port puts the Mouse in port 1
                 and every other device in port 2 (the port of the Super
                 Scope, Justifier and Multitap in the rows that have one).
                 Where port 2 gets both the Super Scope (3) and the
                 Mouse/S. Scope/Gamepad code (7), 7 stays; any other clash
                 stops the script. No row: 0 (Gamepad) on both ports.
  short_name     lower-case 8.3 stem: the letters and digits of the title,
                 cut so that a region letter (table REGION_LETTER) and a
                 revision letter ('a' + revision code, for codes 1..25) fit
                 behind it. Stems are given first to dumps without other
                 tags, then to the rest, each group in (parent, full name
                 before shortening, country, revision) order; a stem already
                 taken gets a number 2, 3 ... before the letters, the title
                 cut to make room.
                 Keys 0x133E1C5B, 0x845E420D and 0x9B4CA911 are
                 "SAMEGAME.SFC", "G-NEXT.SFC" and "STBIOS.BIN"; their stems
                 are reserved.
  genre_db       one row per parent name, in byte order. The genre of each
                 dump (genre lists, by CRC-32) is mapped by GENRE_MAP; a
                 parent takes the mapped pair most of its dumps have (ties:
                 the smaller pair). No genre at all: 97 "Unknown", 60 "None".
  licensee_names the name column of licensees.tsv on its index; "00" is
                 "Unlicensed" and "07" stays empty.
  trash_db       rows of trash-candidates-tosec.tsv whose good CRC-32 is a
                 record key and whose bad CRC-32 is not, one per bad CRC-32,
                 ascending by bad CRC-32, code 0.
"""

import collections
import csv
import glob
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

MAX_FULL_NAME = 71
SYSTEMS = ["Super Nintendo Entertainment System", "Sufami Turbo", "Satellaview"]

COUNTRY_CODE = {
    "Japan": 0, "USA": 1, "Europe": 2, "Sweden": 3, "Finland": 4, "Denmark": 5,
    "France": 6, "Netherlands": 7, "Spain": 8, "Germany": 9, "Italy": 10,
    "China": 11, "Indonesia": 12, "Korea": 13, "Canada": 15, "Australia": 16,
    "Brazil": 17, "World": 18,
}
# Regions that No-Intro names but the country table has no code for.
UNCODED_REGIONS = {"Hong Kong", "Taiwan", "Peru", "Asia", "Scandinavia", "Russia",
                   "Portugal", "Greece", "Mexico", "Argentina", "Latin America",
                   "Norway", "Poland", "India", "Unknown"}

REGION_LETTER = {0: "j", 1: "u", 2: "e", 3: "q", 4: "n", 5: "d", 6: "f", 7: "h",
                 8: "s", 9: "g", 10: "i", 11: "c", 12: "o", 13: "k", 14: "x",
                 15: "a", 16: "z", 17: "b", 18: "w", 255: ""}

# The CRC-32s that the fix table (vexl/analysis/fix_table.cpp) gives a
# repaired image and that no No-Intro list holds: Star Fox 2 (Japan) (Beta),
# the good dump of both Star Fox 2 fixes, and the Bazooka Blitzkrieg (USA)
# dump that its fix restores. The fix table's last result, 0x067E1756, is in
# no public list.
FIX_RESULTS = [0x79F3433D, 0x49C187F3]
TOSEC_LIST = "libretro-database/metadat/tosec/Nintendo - Super Nintendo Entertainment System.dat"
TOSEC_SYSTEM = "TOSEC"

SPECIAL_SHORT_NAMES = {0x133E1C5B: "SAMEGAME.SFC", 0x845E420D: "G-NEXT.SFC",
                       0x9B4CA911: "STBIOS.BIN"}

# genre list text -> (genre1, genre2) as indexes into genre_names.
GENRE_MAP = {
    "Action": (1, 60), "Adventure": (2, 60), "Board": (13, 60),
    "Beat'em Up": (18, 60), "Card": (20, 60), "Educational": (26, 60),
    "Fighting": (28, 60), "Gambling": (37, 60), "Pinball": (64, 60),
    "Platform": (67, 60), "Puzzle": (70, 60), "Quiz": (71, 60),
    "Role-playing (RPG)": (72, 60), "Racing": (73, 60), "Shooter": (79, 60),
    "Shoot'em Up": (79, 60), "Lightgun Shooter": (79, 91),
    "Simulation": (82, 60), "Sports": (86, 60), "Sports with Animals": (86, 60),
    "Hunting and Fishing": (31, 60), "Strategy": (87, 60),
    "Compilation": (57, 60), "Various": (57, 60), "Casual Game": (57, 60),
    "Adult": (62, 60), "Music / Dancing": (62, 60),
}
NO_GENRE = (97, 60)

LANGUAGE_ITEM = re.compile(r"^[A-Z][a-z](-[A-Z][a-z]+)?$")
REV_TAG = re.compile(r"^Rev ([0-9]+)$")
VERSION_TAG = re.compile(r"^v([0-9]+)\.([0-9]+)$")
ROM_LINE = re.compile(r'rom \( name "((?:[^"\\]|\\.)*)" size ([0-9]+) crc ([0-9A-Fa-f]{8}) '
                      r'md5 ([0-9A-Fa-f]{32})')
TOSEC_ENTRY = re.compile(r'game \(\s*name "((?:[^"\\]|\\.)*)"[^)]*rom \( name "(?:[^"\\]|\\.)*" '
                         r'size ([0-9]+) crc ([0-9A-Fa-f]{8}) md5 ([0-9A-Fa-f]{32})')
META_ENTRY = re.compile(r'game \(\s*comment "(?:[^"\\]|\\.)*"\s*genre "((?:[^"\\]|\\.)*)"\s*'
                        r'rom \( crc ([0-9A-Fa-f]{8}) \)')


def fail(message):
    sys.stderr.write("make_rom_database: " + message + "\n")
    sys.exit(1)


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def is_region_list(text):
    items = text.split(", ")
    return all(i in COUNTRY_CODE or i in UNCODED_REGIONS for i in items)


def split_groups(text):
    """Splits ' (a) (b)' into ['a', 'b']; None when text is not only groups."""
    groups = []
    pos = 0
    while pos < len(text):
        if not text.startswith(" (", pos):
            return None
        end = text.find(")", pos + 2)
        if end < 0:
            return None
        groups.append(text[pos + 2:end])
        pos = end + 1
    return groups


def parse_name(name):
    """Returns (title, region tag, tags after the region)."""
    pos = name.find(" (")
    while pos >= 0:
        end = name.find(")", pos + 2)
        if end < 0:
            break
        region = name[pos + 2:end]
        if is_region_list(region):
            rest = split_groups(name[end + 1:])
            if rest is not None:
                return name[:pos], region, rest
        pos = name.find(" (", pos + 1)
    fail("no region tag in " + repr(name))


def country_of(region):
    if region == "World":
        return 18
    if region == "Japan, USA":
        return 14
    return COUNTRY_CODE.get(region.split(", ")[0], 255)


def revision_of(tag):
    m = REV_TAG.match(tag)
    if m:
        n = int(m.group(1))
        return n if 1 <= n <= 15 else None
    m = VERSION_TAG.match(tag)
    if m:
        major, minor = int(m.group(1)), int(m.group(2))
        if 1 <= major <= 8 and 0 <= minor <= 15:
            code = (major - 1) << 4 | minor
            return code if code != 0 else None
    return None


def is_language(tag):
    return all(LANGUAGE_ITEM.match(i) for i in tag.split(","))


COUNTRY_LETTERS = ["J", "U", "E", "Sw", "Fn", "D", "Fr", "NL", "Sp", "G", "It", "Ch", "In", "SK", "J,U",
                   "Ca", "Aus", "B", "J,U,E"]


def country_revision_suffix(country, revision):
    """The tags vexl appends to a full name when it renames a file."""
    suffix = " (" + COUNTRY_LETTERS[country] + ")" if country < len(COUNTRY_LETTERS) else ""
    major, minor = (revision >> 4) + 1, revision & 0x0F
    if revision != 0 and major <= 10 and minor <= 9:
        suffix += " (R%d.%d)" % (major, minor)
    return suffix


def file_key(name, country, revision):
    """The rename target of a full name, as a file system that ignores case
    sees it, with -nospaces or without."""
    return (name + country_revision_suffix(country, revision)).lower().replace(" ", "_")


def target_key(r):
    return file_key(r["full_name"], r["country"], r["revision"])


def trim_connectors(text):
    text = text.rstrip()
    while text and text[-1] in ",:;&+-":
        text = text[:-1].rstrip()
    return text


def phrase_cuts(text):
    """The shorter forms of a title or tag cut at phrase boundaries, outside
    parentheses: (heads, tails). A head ends where a later phrase starts
    (" - ", " + ", ", ", ": " or a parenthesised group), longest first; a
    tail is what follows a " - ", longest first."""
    heads, tails = [], []
    depth = 0
    for i, ch in enumerate(text):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth = max(0, depth - 1)
        if depth != 0 or i == 0:
            continue
        if text.startswith((" - ", " + ", " (", ", ", ": "), i):
            head = trim_connectors(text[:i])
            if head and head not in heads:
                heads.insert(0, head)
        if text.startswith(" - ", i):
            tails.append(text[i + 3:])
    return heads, tails


def shortened_names(title, tags):
    """Names of at most MAX_FULL_NAME characters, best first. A tag that
    tells the dump apart from its siblings (needed) is always kept; the
    other tags are kept from the left while they fit. The title loses
    whole phrases from its end, or, where that is not enough to set the
    dump apart, from its start; last, a needed tag may lose its leading
    phrases. Nothing is ever cut inside a phrase."""
    heads, tails = phrase_cuts(title)
    forms = [(form, tags) for form in [title] + heads + tails]
    for i, (tag, needed) in enumerate(tags):
        if needed:
            forms += [(title, tags[:i] + [(tail, True)] + tags[i + 1:]) for tail in phrase_cuts(tag)[1]]
    for form, form_tags in forms:
        length = len(form) + sum(len(t) + 3 for t, needed in form_tags if needed)
        if length > MAX_FULL_NAME:
            continue
        kept, fits = [], True
        for tag, needed in form_tags:
            if not needed:
                fits = fits and length + len(tag) + 3 <= MAX_FULL_NAME
                if not fits:
                    continue
                length += len(tag) + 3
            kept.append(tag)
        yield form + "".join(" (" + t + ")" for t in kept)


# Tags put back, in this order of preference, where two dumps would
# otherwise share their rename target.
KEEP_OPTIONS = [(), ("system",), ("language",), ("region",), ("language", "region"),
                ("language", "system"), ("region", "system"), ("language", "region", "system")]


def build_full_name(r, keep):
    """The whole name, before any shortening; tags put back by keep are
    marked as needed."""
    tags = [(r["region"], True)] if "region" in keep else []
    for kind, tag in r["tags"]:
        if kind == "other":
            tags.append((tag, False))
        elif kind == "language" and "language" in keep:
            tags.append((tag, True))
    if "system" in keep and r["system"] != SYSTEMS[0]:
        tags.append((r["system"], True))
    r["name_tags"] = tags
    r["full_name"] = r["whole_name"] = r["title"] + "".join(" (" + t + ")" for t, _ in tags)


def make_record(name, crc, md5, system):
    if "\\" in name:
        fail("escaped character in " + repr(name))
    title, region, tags = parse_name(name)
    revision = 0
    kinds = []
    for tag in tags:
        if is_language(tag):
            kinds.append(("language", tag))
            continue
        if revision == 0:
            r = revision_of(tag)
            if r is not None:
                revision = r
                continue
        kinds.append(("other", tag))
    return {
        "crc": int(crc, 16), "md5": md5.upper(), "title": title, "region": region, "system": system,
        "country": country_of(region), "revision": revision, "tags": kinds,
        "other_tags": [t for k, t in kinds if k == "other"],
        "parent": title, "verified": 0, "port1": 0, "port2": 0,
    }


def load_dumps(src):
    records = []
    for system in SYSTEMS:
        path = os.path.join(src, "libretro-database/metadat/no-intro", "Nintendo - " + system + ".dat")
        for rom_name, _size, crc, md5 in ROM_LINE.findall(read_text(path)):
            records.append(make_record(rom_name.rsplit(".", 1)[0], crc, md5, system))
    return records


def load_fix_results(src, records):
    """The dumps of FIX_RESULTS that no dump list holds, from the TOSEC list."""
    keys = {r["crc"] for r in records}
    missing = [crc for crc in FIX_RESULTS if crc not in keys]
    found = {}
    for name, _size, crc, md5 in TOSEC_ENTRY.findall(read_text(os.path.join(src, TOSEC_LIST))):
        if int(crc, 16) in missing:
            found.setdefault(int(crc, 16), make_record(name, crc, md5, TOSEC_SYSTEM))
    for crc in missing:
        if crc not in found:
            fail("fix result %08X in no list" % crc)
        records.append(found[crc])


def make_full_names(records):
    """Drops region and language tags except where two dumps would then
    share a rename target: such a group takes the first KEEP_OPTIONS entry
    that tells its dumps apart from each other and from every other record.
    Then shortens the names that are too long (shortened_names), each to
    the first form whose rename target no other record has."""
    groups = collections.defaultdict(list)
    for r in records:
        build_full_name(r, ())
        groups[target_key(r)].append(r)
    used = {key for key, group in groups.items() if len(group) == 1}
    for key in sorted(groups):
        group = groups[key]
        if len(group) < 2:
            continue
        for keep in KEEP_OPTIONS[1:]:
            for r in group:
                build_full_name(r, keep)
            names = {target_key(r) for r in group}
            if len(names) == len(group) and not names & used:
                used |= names
                break
        else:
            fail("dumps that no tag tells apart: " + group[0]["full_name"])

    # A tag is needed where a dump of the same title and rename suffix lacks it.
    siblings = collections.defaultdict(list)
    for r in records:
        siblings[(r["title"], country_revision_suffix(r["country"], r["revision"]))].append(r)
    for group in siblings.values():
        for r in group:
            others = [{t for t, _ in s["name_tags"]} for s in group if s is not r]
            r["name_tags"] = [(t, needed or any(t not in o for o in others)) for t, needed in r["name_tags"]]

    long_names = [r for r in records if len(r["full_name"]) > MAX_FULL_NAME]
    taken = {target_key(r) for r in records if len(r["full_name"]) <= MAX_FULL_NAME}
    for r in sorted(long_names, key=db_order_key):
        for name in shortened_names(r["title"], r["name_tags"]):
            key = file_key(name, r["country"], r["revision"])
            if key not in taken:
                taken.add(key)
                r["full_name"] = name
                break
        else:
            fail("no short form of a name that no other dump has: " + repr(r["whole_name"]))


def load_parent_clone(src, records):
    paths = sorted(glob.glob(os.path.join(src, "no-intro-parent-clone", "*.dat")) +
                   glob.glob(os.path.join(src, "no-intro-parent-clone", "*.xml")))
    if len(paths) != 1:
        fail("expected one parent/clone list, found %d" % len(paths))
    root = ElementTree.parse(paths[0]).getroot()
    by_crc, by_md5 = {}, {}
    for game in root.iter("game"):
        name = game.get("name")
        parent = game.get("cloneof") or name
        for rom in game.iter("rom"):
            entry = (parent, rom.get("status") == "verified")
            if rom.get("crc"):
                by_crc.setdefault(int(rom.get("crc"), 16), entry)
            if rom.get("md5"):
                by_md5.setdefault(rom.get("md5").upper(), entry)
    for r in records:
        entry = by_crc.get(r["crc"]) or by_md5.get(r["md5"])
        if entry is None:
            continue
        r["parent"] = parse_name(entry[0])[0]
        r["verified"] = 1 if entry[1] else 0


def load_genres(src):
    genres = {}
    for system in SYSTEMS:
        path = os.path.join(src, "libretro-database/metadat/genre", "Nintendo - " + system + ".dat")
        for genre, crc in META_ENTRY.findall(read_text(path)):
            if genre not in GENRE_MAP:
                fail("genre without a mapping: " + repr(genre))
            genres.setdefault(int(crc, 16), genre)
    return genres


def load_controllers(src, records):
    by_crc = {r["crc"]: r for r in records}
    path = os.path.join(src, "peripherals", "controllers.tsv")
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    wanted = collections.defaultdict(lambda: {1: set(), 2: set()})
    for row in rows:
        if not row["crc32"]:
            continue
        crc = int(row["crc32"], 16)
        if crc not in by_crc:
            continue
        code = int(row["spec_code"].rstrip("?"))
        port_text = row["port"].strip()
        if port_text[:1] in ("1", "2"):
            port = int(port_text[0])
        else:
            port = 1 if code == 1 else 2
        wanted[crc][port].add(code)
    for crc in sorted(wanted):
        for port in (1, 2):
            codes = wanted[crc][port]
            if codes == {3, 7}:
                codes = {7}
            if len(codes) > 1:
                fail("controller clash on port %d of %08X: %s" % (port, crc, sorted(codes)))
            if codes:
                by_crc[crc]["port%d" % port] = codes.pop()


def short_base(title):
    return re.sub(r"[^a-z0-9]", "", title.lower()) or "rom"


def assign_short_names(records):
    taken = set()
    for name in SPECIAL_SHORT_NAMES.values():
        taken.add(name.split(".")[0].lower())
    # Ordered by the name before shortening, so that a change in how names
    # are shortened leaves the 8.3 names alone.
    ordered = sorted(records, key=lambda r: (2 if r["system"] == TOSEC_SYSTEM else 1 if r["other_tags"] else 0,
                                             r["parent"].encode("utf-8"),
                                             r["whole_name"].encode("utf-8"), r["country"], r["revision"]))
    for r in ordered:
        if r["crc"] in SPECIAL_SHORT_NAMES:
            r["short_name"] = SPECIAL_SHORT_NAMES[r["crc"]]
            continue
        tag = REGION_LETTER[r["country"]]
        if 1 <= r["revision"] <= 25:
            tag += chr(ord("a") + r["revision"])
        base = short_base(r["title"])
        stem = base[:8 - len(tag)] + tag
        n = 2
        while stem in taken:
            digits = str(n)
            stem = base[:8 - len(tag) - len(digits)] + digits + tag
            n += 1
        taken.add(stem)
        r["short_name"] = stem


def db_order_key(r):
    return (r["parent"].encode("utf-8"), r["full_name"].encode("utf-8"), r["country"], r["revision"])


def make_genre_rows(records, genres):
    votes = collections.defaultdict(collections.Counter)
    for r in records:
        votes[r["parent"]]
        if r["crc"] in genres:
            votes[r["parent"]][GENRE_MAP[genres[r["crc"]]]] += 1
    rows = []
    for parent in sorted(votes, key=lambda p: p.encode("utf-8")):
        counter = votes[parent]
        if counter:
            best = max(counter.values())
            pair = min(p for p, c in counter.items() if c == best)
        else:
            pair = NO_GENRE
        rows.append((parent, pair[0], pair[1]))
    return rows


def load_licensees(src):
    names = [""] * 666
    path = os.path.join(src, "licensees", "licensees.tsv")
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            index = int(row["index"])
            code = row["code"]
            if index != int(code[0], 36) * 36 + int(code[1], 36) or not 0 <= index < 666:
                fail("licensee row with a wrong index: " + code)
            names[index] = row["name"]
    names[0] = "Unlicensed"
    names[7] = ""
    return names


def load_trash(src, keys):
    path = os.path.join(src, "derived", "trash-candidates-tosec.tsv")
    rows = {}
    with open(path, encoding="utf-8", newline="") as f:
        for row in csv.DictReader(f, delimiter="\t"):
            if not row["good_crc"]:
                continue
            bad, good = int(row["bad_crc"], 16), int(row["good_crc"], 16)
            if good in keys and bad not in keys and bad not in rows:
                rows[bad] = good
    return sorted(rows.items())


DANGLING_CONNECTOR = re.compile(r"( [-+]|[,&:;])( \(|$)")


def is_balanced(text):
    depth = 0
    for ch in text:
        depth += {"(": 1, ")": -1}.get(ch, 0)
        if depth < 0:
            return False
    return depth == 0


def check_records(records):
    seen_keys = set()
    seen_identity = set()
    for r in records:
        if r["crc"] in seen_keys or r["crc"] == 0:
            fail("duplicate or zero key %08X" % r["crc"])
        seen_keys.add(r["crc"])
        identity = db_order_key(r)
        if identity in seen_identity:
            fail("two records with the same names, country and revision: " + r["full_name"])
        seen_identity.add(identity)
        if len(r["full_name"]) > MAX_FULL_NAME:
            fail("full name too long: " + r["full_name"])
        # Shortening must not spoil a name; a title of the dump list itself
        # may ("Odekake Lester - Lelele no Le (^^;").
        if is_balanced(r["title"]) and not is_balanced(r["full_name"]):
            fail("full name with unbalanced parentheses: " + r["full_name"])
        if not DANGLING_CONNECTOR.search(r["title"]) and DANGLING_CONNECTOR.search(r["full_name"]):
            fail("full name with a dangling connector: " + r["full_name"])
        for field in ("full_name", "parent"):
            if "/" in r[field] or not r[field].isprintable():
                fail("name unfit for a file name: " + repr(r[field]))
        if len(r["short_name"]) > 8 and r["crc"] not in SPECIAL_SHORT_NAMES:
            fail("8.3 name too long: " + r["short_name"])
    # What -rename and -ren83 make of each record must be a name of its own,
    # also where case does not count and with -nospaces.
    targets = collections.Counter(target_key(r) for r in records)
    stems = collections.Counter(r["short_name"].split(".")[0].lower() for r in records)
    for r in records:
        if targets[target_key(r)] > 1:
            fail("two records rename to the same file: " + r["full_name"])
        if stems[r["short_name"].split(".")[0].lower()] > 1:
            fail("two records with the same 8.3 name: " + r["short_name"])


def c_text(text):
    out = ['"']
    for ch in text.encode("utf-8"):
        if ch in (0x22, 0x5C):
            out.append("\\" + chr(ch))
        elif 0x20 <= ch < 0x7F:
            out.append(chr(ch))
        else:
            out.append("\\%03o" % ch)
    out.append('"')
    return "".join(out)


def write_if_changed(path, text):
    data = text.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    with open(path, "wb") as f:
        f.write(data)


HEADER_NOTE = ("// Generated by tools/make_rom_database.py from public dump lists; do not edit.\n"
               "// Sources and licences: vexl/analysis/database_LICENSE.md.\n")


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(here)
    src = argv[1] if len(argv) > 1 else os.path.join(root, "..", "shared", "data", "rom-db")
    out = argv[2] if len(argv) > 2 else os.path.join(root, "vexl", "analysis")
    if not os.path.isdir(src):
        fail("source folder not found: " + src)

    records = load_dumps(src)
    load_fix_results(src, records)
    load_parent_clone(src, records)
    load_controllers(src, records)
    make_full_names(records)
    genres = load_genres(src)
    assign_short_names(records)
    records.sort(key=lambda r: r["crc"])
    check_records(records)
    genre_rows = make_genre_rows(records, genres)
    licensees = load_licensees(src)
    trash = load_trash(src, {r["crc"] for r in records})

    counts = [
        "// Sizes of the built-in database tables, slot 0 included where a table has one.\n",
        HEADER_NOTE,
        "#pragma once\n\n#include <cstdint>\n\n",
        "constexpr std::uint32_t rom_db_count = %d;\n" % (len(records) + 1),
        "constexpr std::uint32_t trash_db_count = %d;\n" % (len(trash) + 1),
        "constexpr std::uint32_t genre_db_count = %d;\n" % (len(genre_rows) + 1),
        "constexpr std::uint32_t licensee_slot_count = 666;\n",
        "constexpr std::uint32_t licensee_name_count = %d;\n" % sum(1 for n in licensees if n),
        "constexpr std::uint32_t verified_count = %d;\n" % sum(1 for r in records if r["verified"]),
    ]

    lines = [
        "// The built-in dump database: known dumps, known bad dumps, genres per\n",
        "// parent name and publisher names.\n",
        HEADER_NOTE,
        '#include "vexl/analysis/rom_database.h"\n\n',
        "// crc32, parent_name, full_name, country, revision, port1, port2,\n",
        "// short_name, found, md5_high, md5_low, verified\n",
        "rom_db_entry rom_db[rom_db_count] = {\n",
        '    {0x00000000u, "", "Not found in Database", 255, 0, 255, 255, "", 0, 0x0000000000000000ull, '
        "0x0000000000000000ull, 0},\n",
    ]
    for r in records:
        lines.append("    {0x%08Xu, %s, %s, %d, %d, %d, %d, %s, 0, 0x%sull, 0x%sull, %d},\n" % (
            r["crc"], c_text(r["parent"]), c_text(r["full_name"]), r["country"], r["revision"],
            r["port1"], r["port2"], c_text(r["short_name"]), r["md5"][:16], r["md5"][16:],
            r["verified"]))
    lines.append("};\n\n// bad_crc32, code, good_crc32\n")
    lines.append("const trash_db_entry trash_db[trash_db_count] = {\n    {0x00000000u, 0, 0x00000000u},\n")
    for bad, good in trash:
        lines.append("    {0x%08Xu, 0, 0x%08Xu},\n" % (bad, good))
    lines.append("};\n\n// parent_name, genre1, genre2\n")
    lines.append('const genre_db_entry genre_db[genre_db_count] = {\n    {"", 97, 60},\n')
    for parent, g1, g2 in genre_rows:
        lines.append("    {%s, %d, %d},\n" % (c_text(parent), g1, g2))
    lines.append("};\n\n// Indexed by the maker code read as two base-36 digits.\n")
    lines.append("const char* const licensee_names[licensee_slot_count] = {\n")
    for index, name in enumerate(licensees):
        code = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[index // 36] + \
               "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[index % 36]
        lines.append("    %s,  // %s\n" % (c_text(name), code))
    lines.append("};\n")

    os.makedirs(out, exist_ok=True)
    write_if_changed(os.path.join(out, "database_counts.h"), "".join(counts))
    write_if_changed(os.path.join(out, "database_tables.cpp"), "".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
