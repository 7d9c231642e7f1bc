#!/usr/bin/env python3
"""Reads a language pack on its own, from the file format alone, to cross-check
the C++ reader and the pack tool: prints a JSON object with the header strings
and the text entries of the last "STMP" chunk that holds a "data" chunk."""
import json
import struct
import sys


def chunks(data, start, end):
    pos = start
    while end - pos >= 12:
        cid, size = struct.unpack_from("<4sq", data, pos)
        if size < 0 or size > end - pos - 12:
            raise ValueError("chunk size out of range at %d" % pos)
        yield cid.decode("latin-1"), pos + 12, pos + 12 + size
        pos += 12 + size


def pack_string(data, pos, end):
    (count,) = struct.unpack_from("<I", data, pos)
    pos += 4
    if count == 0:
        return None, pos
    if count * 2 > end - pos:
        raise ValueError("string past its chunk")
    units = data[pos:pos + 2 * (count - 1)]
    return units.decode("utf-16-le"), pos + 2 * count


def read(path):
    data = open(path, "rb").read()
    kind, length = struct.unpack_from("<8sq", data, 0)
    if kind != b"URESFILE" or length < 0 or length > len(data) - 16:
        raise ValueError("not a language pack")
    result = {"lang": None, "apid": None, "cmnt": None, "entries": []}
    top = list(chunks(data, 16, 16 + length))
    for cid, begin, end in top:
        if cid == "lang":
            strings, pos = [], begin
            for _ in range(3):
                s, pos = pack_string(data, pos, end)
                strings.append(s)
            result["lang"] = strings
            break
        if cid != "RSID":
            break
    for cid, begin, end in top:
        if cid == "apid" and result["apid"] is None:
            strings, pos = [], begin
            for _ in range(2):
                s, pos = pack_string(data, pos, end)
                strings.append(s)
            result["apid"] = strings
        elif cid == "cmnt" and result["cmnt"] is None:
            result["cmnt"], _ = pack_string(data, begin, end)
    for cid, begin, end in top:
        if cid != "STMP":
            continue
        for child, cbegin, cend in chunks(data, begin, end):
            if child != "data":
                continue
            (count,) = struct.unpack_from("<I", data, cbegin)
            pos, entries = cbegin + 4, []
            for _ in range(count):
                pos += 4
                key, pos = pack_string(data, pos, cend)
                text, pos = pack_string(data, pos, cend)
                _, pos = pack_string(data, pos, cend)
                _, pos = pack_string(data, pos, cend)
                entries.append([key, text])
            result["entries"] = entries
            break
    return result


if __name__ == "__main__":
    json.dump(read(sys.argv[1]), sys.stdout, ensure_ascii=False, sort_keys=True)
