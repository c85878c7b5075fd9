#!/usr/bin/env python3
"""Fills the black and maximum columns of engine/raw/data/camera_colour_matrices.tsv
from engine/raw/data/camera_levels.tsv, on this decoder's sample scale.

Run from the repository root, then scripts/gen_camera_color_table.py; both
outputs are checked in. Rows marked `fixed` keep the levels the decoder's own
table states. For the others, by the loader that reads the body's files:

- Canon (lossless JPEG, CRW and the packed PowerShot layouts): the black is
  measured in the masked strips of every file, so the table gives none; the
  maximum is on the loaders' scale (the fixed row of the EOS 5D Mark III,
  15000, anchors the 14-bit scale of CR2 files).
- Olympus and Pentax: the maker note gives the black (tags 0x1012 and
  0x200); Samsung's raw directory does too (tag 61450). Maximum only.
- Sony ARW (compressed and 12-bit packed): this decoder's samples are the
  curve's values divided by 4 (the Sony curve's 14-bit scale against 12 bits
  here, anchored by SONY SLT-A77: 128 against 520), so black and maximum are
  divided by 4. The A100 (ARW1, 12 bits), the DSC-R1 (16-bit words) and the
  SRF bodies read the source's own scale.
- Kodak: the maximum only; the 8-bit bodies whose loader sets its own white
  and measures its black in masked columns take nothing.
- Everything else (Nikon, Fujifilm, Panasonic and Leica, Minolta, Casio,
  Epson, medium-format backs): black and maximum as the source gives them
  (the loaders read the same 12-, 14- or 16-bit words; SONY DSC-F828 anchors
  the scale: 491 against 495).

A source row whose cameras differ ("varies") is used only for the entry of the
row's own body, or when every entry is that one body; of several entries the
largest maximum wins (the decoder brings a 14-bit maximum down to a 12-bit
file's scale). A maximum of 65535 is no sensor level and is left out, and so
are the few rows whose own rule sets the white of their files.
"""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MATRICES = ROOT / "engine/raw/data/camera_colour_matrices.tsv"
LEVELS = ROOT / "engine/raw/data/camera_levels.tsv"

# Rows whose own per-camera rule (or loader) sets the white of their files.
WHITE_FROM_RULE = {"OLYMPUS E-300", "OLYMPUS E-500", "OLYMPUS E-330", "KODAK DCS460", "KODAK EOSDCS1"}
SONY_OWN_SCALE = {"SONY DSLR-A100", "SONY DSC-R1", "SONY DSC-V3"}


def family(name):
    """(black taken, divisor) for the row's loader; black taken False means 0."""
    if name.startswith("Canon "):
        return False, 1
    if name.startswith(("OLYMPUS ", "PENTAX ", "SAMSUNG ")):
        return False, 1
    if name.startswith("SONY "):
        return True, 1 if name in SONY_OWN_SCALE else 4
    if name.startswith(("KODAK ", "Kodak ")):
        return False, 1
    return True, 1


def parse_entries(note):
    """The source entries listed after "varies:" as (name, black, white)."""
    if not note.startswith("varies: "):
        return []
    text = note[len("varies: "):].split(" per-ISO", 1)[0]
    out = []
    for item in text.split(";"):
        entry, levels = item.rsplit("=", 1)
        black, white = levels.split("/")
        out.append((entry, int(black), int(white)))
    return out


def chosen_levels(name, black, white, note):
    """Black and white of the row's own body, or None when the source has none."""
    entries = parse_entries(note)
    if not entries:
        return black, white
    model = name.split(" ", 1)[1] if " " in name else name
    exact = [e for e in entries if e[0].endswith(" " + model) or e[0] == name]
    same_body = len({e[0] for e in entries}) == 1
    if exact:
        top = max(e[2] for e in exact)
        first = next(e for e in exact if e[2] == top)
        return first[1], top
    if same_body:
        return black, max(e[2] for e in entries)
    return None


def main():
    levels = {}
    order = []
    for line in LEVELS.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        name, black, white, _cameras, note = line.split("\t")
        order.append(name)
        levels[name] = (black, white, note)

    out = []
    rows = 0
    for line in MATRICES.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            if line.startswith("# Values marked 'data'"):
                out.append(line)
                out.append("# Black and maximum of rows not marked 'fixed' come from camera_levels.tsv (the same source),"
                           " brought to this decoder's sample scale by scripts/merge_camera_levels.py.")
                continue
            if line.startswith("# Black and maximum of rows"):
                continue
            out.append(line)
            continue
        fields = line.split("\t")
        name = fields[0]
        if order[rows] != name:
            sys.exit(f"row {rows}: {name!r} against {order[rows]!r} in the levels")
        rows += 1
        origin = fields[15].split(" (levels", 1)[0]
        if origin == "fixed":
            out.append("\t".join(fields[:15] + [origin]))
            continue
        black_text, white_text, note = levels[name]
        new_black, new_white = 0, 0
        if black_text and white_text:
            chosen = chosen_levels(name, int(black_text), int(white_text), note)
            if chosen:
                take_black, divisor = family(name)
                black, white = chosen
                if take_black:
                    new_black = round(black / divisor)
                if white != 65535 and name not in WHITE_FROM_RULE:
                    new_white = white // divisor
        fields[1], fields[2] = str(new_black), str(new_white)
        if new_black or new_white:
            origin += " (levels" + (" / 4" if family(name)[1] == 4 else "") + ")"
        out.append("\t".join(fields[:15] + [origin]))
    if rows != len(order):
        sys.exit("the two tables differ in length")
    MATRICES.write_text("\n".join(out) + "\n", encoding="utf-8")
    black = sum(1 for l in out if not l.startswith("#") and l.split("\t")[1] != "0")
    maximum = sum(1 for l in out if not l.startswith("#") and l.split("\t")[2] != "0")
    print(f"{rows} rows: {black} give a black level, {maximum} a maximum")


if __name__ == "__main__":
    main()
