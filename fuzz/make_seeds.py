#!/usr/bin/env python3
"""Writes the seed corpus of the export fuzz target into fuzz/corpus/, in the
input form that fuzz/export_case.cpp reads. Run it again after changing that
form."""
import os
import struct

KEYS = ["F2", "F3", "F4", "F5", "F6", "F7", "F8", "F12", "Esc", "Enter", "INS", "Ctrl-INS",
        "Up", "Down", "PgUp", "PgDn", "Home", "End"]

# flags
R811, EVENT232, REG806, NO_FILE, REFUSE, NO_ITEMS_TABLE, NO_DOCS_TABLE, OPCJE = (1 << i for i in range(8))


def text(b, room):
    b = b.encode("latin-1") if isinstance(b, str) else b
    assert len(b) <= room
    return bytes([len(b)]) + b


def script(steps):
    out = b""
    for s in steps:
        if s == "~":
            out += bytes([19])
        elif s.startswith("'"):
            t = s.strip("'")
            out += bytes([18, len(t)]) + bytes(ord(c) - 0x20 for c in t)
        else:
            out += bytes([KEYS.index(s)])
    assert len(steps) < 33
    return bytes([len(steps)]) + out


def amount(v):
    if isinstance(v, int) and 0 <= v < 200:
        return bytes([v])
    return bytes([200]) + struct.pack("<d", v)


def date(v):
    if isinstance(v, int):
        return bytes([v])
    return bytes([128]) + text(v, 29)


def item(name, a="A", b="szt", c="C", quantity=1000, price=10, vat=5):
    out = text(name, 121) + text(a, 17) + text(b, 6) + text(c, 56)
    out += struct.pack("<i", quantity) + amount(price)
    out += bytes([vat]) if 0 <= vat < 16 else bytes([16]) + struct.pack("<h", vat)
    return out


def document(keys, v="V 1", d="D 1", symbol="SYM", name="Firma", address="Adres", flags=1, issued=3,
             gross=5, items=()):
    out = bytes([keys]) + text(v, 17) + text(d, 17) + text(symbol, 17) + text(name, 101) + text(address, 65)
    out += struct.pack("<h", flags) + date(issued) + amount(gross) + bytes([len(items)])
    return out + b"".join(items)


def case(flags=0, fail_at=0, options="", dialogs=((), ()), documents=(), writes=0):
    out = bytes([flags, fail_at]) + text(options, 120)
    out += script(dialogs[0]) + script(dialogs[1])
    out += bytes([len(documents)]) + b"".join(documents)
    return out + bytes([writes]) if writes else out


OK = ["F7", "'ZAKL'", "F8", "'01'", "F12"]
THREE = [document(0x11, "FV 1", "D 1", items=[item("Kawa  mielona", vat=5), item("Woda", vat=0)]),
         document(0x22, "FV 2", "D 2", flags=0, items=[item("Kaucja", vat=8, quantity=-1500), item("X", vat=9)]),
         document(0x33, "FV 3", "D 3", name="Inny", items=[])]
UNENDED = [document(0x44, "V" * 17, "D" * 17, "S" * 17, "N" * 101, "A" * 65, issued="9" * 29,
                    gross=float("nan"), items=[item("I" * 121, "A" * 17, "B" * 6, "C" * 56, quantity=-2**31,
                                                    price=float("inf"), vat=-32768)])]

SEEDS = {
    "empty_register": case(dialogs=(["F12"], [])),
    "full_805": case(dialogs=(OK, ["Ctrl-INS", "F12"]), documents=THREE),
    "full_811_some_marked": case(R811, dialogs=(OK, ["INS", "Down", "INS", "End", "INS", "F12"]), documents=THREE),
    "name_filter": case(dialogs=(["F4", "'firma'"] + OK, ["INS", "F12"]), documents=THREE),
    "refused_delivery": case(REFUSE, dialogs=(OK, ["Ctrl-INS", "F12"]), documents=THREE),
    "file_not_created": case(NO_FILE, dialogs=(OK, ["Ctrl-INS", "F12"]), documents=THREE),
    "write_fails_at_first_line": case(dialogs=(OK, ["Ctrl-INS", "F12"]), documents=THREE, writes=1),
    "write_fails_at_a_later_line": case(dialogs=(OK, ["Ctrl-INS", "F12"]), documents=THREE, writes=9),
    "grow_fails": case(fail_at=1, dialogs=(OK, ["Ctrl-INS", "F12"]), documents=THREE),
    "shrink_fails": case(fail_at=2, dialogs=(OK, ["Ctrl-INS", "F12"]), documents=THREE),
    "no_item_table": case(NO_ITEMS_TABLE, dialogs=(OK, []), documents=THREE),
    "no_document_table": case(NO_DOCS_TABLE, dialogs=(OK, []), documents=THREE),
    "options_cancelled": case(dialogs=(["F7", "'X'", "Esc"], []), documents=THREE),
    "list_cancelled": case(dialogs=(OK, ["Ctrl-INS", "Esc"]), documents=THREE),
    "other_event": case(EVENT232, documents=THREE),
    "other_register": case(REG806, documents=THREE),
    "stored_options": case(OPCJE, options='"20160101","20161231","","","","ZAKL","01"',
                           dialogs=(["F12"], ["Ctrl-INS", "F12"]), documents=THREE),
    "malformed_options": case(OPCJE, options='"' + "A" * 40 + '","a,b",c""d,,,"ZAKLADY"',
                              dialogs=(["F2", "~", "F3", "~", "F4", "~", "F12"], ["INS", "F12"]), documents=THREE),
    "unended_texts": case(R811, dialogs=(OK, ["INS", "F12"]), documents=UNENDED),
    "dates_range": case(dialogs=(["F2", "'20160401'", "F3", "'20160430'"] + OK, ["Ctrl-INS", "F12"]),
                        documents=[document(k * 17, "V%d" % k, "D%d" % k, issued=k * 9, items=[item("X")])
                                   for k in range(1, 9)]),
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
print(len(SEEDS), "seeds in", here)
