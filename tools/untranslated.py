#!/usr/bin/env python3
"""Lists the texts of each translation that are left identical to English.

    tools/untranslated.py [--all] [LANG ...]

Compares every resources/language_xx-XX.xml (or the languages named, e.g.
th-TH) with language_en-US.xml. A text that every translation keeps as it
stands (units, mode names, sensor names, the language names) is left out
unless --all is given: what remains is what one language keeps in English
where others translate it. German is the language the texts were written
in, so it does not count in "every translation". Each line: language, path,
text, and how many translations keep it.
"""

import argparse
import glob
import os
import sys
import xml.etree.ElementTree as ET

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def texts(path):
    return {t.get("tuid"): t.text or "" for t in ET.parse(path).getroot().iter("txt")}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--all", action="store_true", help="also the texts that every translation keeps")
    parser.add_argument("languages", nargs="*", help="language codes such as th-TH (default: all)")
    args = parser.parse_args()

    english = texts(os.path.join(RESOURCES, "language_en-US.xml"))
    translations = {}
    for path in sorted(glob.glob(os.path.join(RESOURCES, "language_??-??.xml"))):
        code = os.path.basename(path)[len("language_"):-len(".xml")]
        if code != "en-US":
            translations[code] = texts(path)
    unknown = [code for code in args.languages if code not in translations]
    if unknown:
        sys.exit("no translation " + ", ".join(unknown))

    kept = {tuid: sum(1 for t in translations.values() if t.get(tuid) == text) for tuid, text in english.items()}
    counted = [t for code, t in translations.items() if code != "de-DE"]
    everyone = {tuid for tuid, text in english.items() if all(t.get(tuid) == text for t in counted)}
    found = 0
    for code, own in translations.items():
        if args.languages and code not in args.languages:
            continue
        for tuid, text in english.items():
            if own.get(tuid) != text or (tuid in everyone and not args.all):
                continue
            print("%s\t%s\t%r\tkept by %d of %d" % (code, tuid, text, kept[tuid], len(translations)))
            found += 1
    print("%d texts left in English" % found, file=sys.stderr)


if __name__ == "__main__":
    main()
