#!/usr/bin/env python3
"""Writes a test archive, honest or hostile, from a JSON description on standard input.

    makearchive.py OUTPUT < description.json

The description is an object:
  "format":   "zip", "tar", "tar.gz", "tar.bz2", "tar.xz" or "tar.zst"; or "raw" for a
              file that holds only "data"
  "entries":  a list of objects, in archive order:
      "name"      the entry's name, stored as it stands
      "type"      "file" (default), "dir", "symlink", "hardlink", "fifo", "chardev"
      "data"      the content of a file, or of a hard link (tar only)
      "source"    instead of "data": the path of a file to take the content from
      "random"    instead of "data": that many bytes that do not compress
      "zeros"     instead of "data": that many zero bytes, streamed
      "claim"     zip only: the uncompressed size written into the headers
      "target"    what a link points at
      "mode"      permission bits (default 0644, 0755 for directories)
      "pax"       tar only: extra PAX header records, such as {"path": "../x"}
      "count"     repeat the entry, with "%d" in the name replaced by 0 .. count-1
  "truncate": keep only this share (0 to 1) of the finished file
"""
import io
import json
import os
import random
import struct
import subprocess
import sys
import tarfile
import zipfile

CHUNK = 1 << 20


class Zeros(io.RawIOBase):
    def __init__(self, size):
        self.left = size

    def readable(self):
        return True

    def readinto(self, buffer):
        n = min(len(buffer), self.left)
        buffer[:n] = bytes(n)
        self.left -= n
        return n


def expand(entries):
    for entry in entries:
        count = entry.get("count")
        if count is None:
            yield entry
            continue
        for i in range(count):
            copy = dict(entry)
            del copy["count"]
            copy["name"] = entry["name"].replace("%d", str(i))
            yield copy


def content(entry):
    if "source" in entry:
        with open(entry["source"], "rb") as f:
            return f.read()
    if "random" in entry:
        return random.Random(entry["name"]).randbytes(entry["random"])
    return entry.get("data", "").encode("utf-8")


def write_zip(path, entries):
    claims = {}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            kind = entry.get("type", "file")
            info = zipfile.ZipInfo(entry["name"], (1980, 1, 1, 0, 0, 0))
            info.create_system = 3
            info.compress_type = zipfile.ZIP_DEFLATED
            if kind == "dir":
                info.external_attr = ((0o40000 | entry.get("mode", 0o755)) << 16) | 0x10
                archive.writestr(info, b"")
            elif kind == "symlink":
                info.external_attr = (0o120777 << 16)
                archive.writestr(info, entry["target"].encode("utf-8"))
            elif kind == "file":
                info.external_attr = (0o100000 | entry.get("mode", 0o644)) << 16
                if "zeros" in entry:
                    with archive.open(info, "w") as out:
                        left = entry["zeros"]
                        block = bytes(CHUNK)
                        while left > 0:
                            out.write(block[:min(left, CHUNK)])
                            left -= CHUNK
                else:
                    archive.writestr(info, content(entry))
                if "claim" in entry:
                    claims[entry["name"].encode("utf-8")] = entry["claim"]
            else:
                raise SystemExit("zip cannot hold a " + kind)
    if claims:
        lie_about_sizes(path, claims)


def lie_about_sizes(path, claims):
    """Writes the claimed uncompressed sizes into the local and central headers."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        end = data.rfind(b"PK\x05\x06")
        count, _, offset = struct.unpack_from("<HII", data, end + 10)
        for _ in range(count):
            assert data[offset:offset + 4] == b"PK\x01\x02"
            name_len, extra_len, comment_len = struct.unpack_from("<HHH", data, offset + 28)
            local = struct.unpack_from("<I", data, offset + 42)[0]
            name = bytes(data[offset + 46:offset + 46 + name_len])
            if name in claims:
                struct.pack_into("<I", data, offset + 24, claims[name])
                struct.pack_into("<I", data, local + 22, claims[name])
            offset += 46 + name_len + extra_len + comment_len
        f.seek(0)
        f.write(data)


def write_tar(path, compression, entries):
    with tarfile.open(path, "w" + (":" + compression if compression else ""),
                      format=tarfile.PAX_FORMAT) as archive:
        for entry in entries:
            kind = entry.get("type", "file")
            info = tarfile.TarInfo(entry["name"])
            info.mtime = 0
            info.mode = entry.get("mode", 0o755 if kind == "dir" else 0o644)
            info.pax_headers = entry.get("pax", {})
            source = None
            if kind == "file":
                if "zeros" in entry:
                    info.size = entry["zeros"]
                    source = io.BufferedReader(Zeros(info.size), CHUNK)
                else:
                    data = content(entry)
                    info.size = len(data)
                    source = io.BytesIO(data)
            elif kind == "dir":
                info.type = tarfile.DIRTYPE
            elif kind in ("symlink", "hardlink"):
                info.type = tarfile.SYMTYPE if kind == "symlink" else tarfile.LNKTYPE
                info.linkname = entry["target"]
                if "data" in entry:
                    # readers trust the size of a hard link only in a PAX entry
                    info.pax_headers.setdefault("comment", "with data")
                    data = content(entry)
                    info.size = len(data)
                    source = io.BytesIO(data)
            elif kind == "fifo":
                info.type = tarfile.FIFOTYPE
            elif kind == "chardev":
                info.type = tarfile.CHRTYPE
                info.devmajor, info.devminor = 1, 3
            else:
                raise SystemExit("unknown entry type " + kind)
            archive.addfile(info, source)


def main():
    output = sys.argv[1]
    description = json.load(sys.stdin)
    form = description["format"]
    entries = expand(description.get("entries", []))
    if form == "raw":
        with open(output, "wb") as f:
            f.write(description["data"].encode("utf-8"))
    elif form == "zip":
        write_zip(output, entries)
    elif form == "tar.zst":
        write_tar(output + ".tar", None, entries)
        subprocess.run(["zstd", "-q", "-f", "--rm", output + ".tar", "-o", output], check=True)
    elif form in ("tar", "tar.gz", "tar.bz2", "tar.xz"):
        write_tar(output, form[4:] or None, entries)
    else:
        raise SystemExit("unknown format " + form)
    if "truncate" in description:
        os.truncate(output, int(os.path.getsize(output) * description["truncate"]))


if __name__ == "__main__":
    main()
