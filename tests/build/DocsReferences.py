"""What the documentation points to is there: every relative link leads to a
file that exists, and the part after '#' to a heading of that file, as
GitHub makes anchors of headings (links to other sites are not followed);
every source path it names in `code` marks, from a folder of the source
tree, exists.

    python3 DocsReferences.py SOURCE_FOLDER
"""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
# A path in code marks, from one of the source tree's folders: no
# placeholder, pattern or list of choices in it.
SOURCE_PATH = re.compile(
    r"`((?:app|ui|download|settings|platform|transfer|tools|tests|bench|scripts|cmake|docs|demo|\.ci)/[^`\s<>*|…]*)`")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*```")


def lines_outside_code(text):
    inside = False
    for line in text.splitlines():
        if FENCE.match(line):
            inside = not inside
        elif not inside:
            yield line


def anchor(heading):
    # GitHub: lower case, inline code marks and punctuation dropped, each
    # space a hyphen; letters of any script stay.
    words = re.sub(r"[^\w\- ]", "", heading.lower().replace("`", ""))
    return words.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    for line in lines_outside_code(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if match:
            base = anchor(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else f"{base}-{count}")
    return found


def broken_references(source):
    pages = [source / "README.md", source / "ARCHITECTURE.md", source / "bench" / "README.md"]
    pages += sorted((source / "docs").glob("*.md"))
    wrong = []
    for page in pages:
        if not page.exists():
            continue
        for line in lines_outside_code(page.read_text(encoding="utf-8")):
            for target in LINK.findall(line):
                if re.match(r"^[a-z]+:", target):
                    continue
                name, _, part = target.partition("#")
                linked = (page.parent / name).resolve() if name else page
                where = f"{page.relative_to(source)}: ({target})"
                if not linked.exists():
                    wrong.append(f"{where} names no file")
                elif part and (linked.is_dir() or part not in anchors(linked)):
                    wrong.append(f"{where} names no heading of {linked.relative_to(source)}")
            for path in SOURCE_PATH.findall(line):
                if not (source / path.split(":")[0]).exists():
                    wrong.append(f"{page.relative_to(source)}: `{path}` is not in the source tree")
    return wrong


def main():
    wrong = broken_references(pathlib.Path(sys.argv[1]).resolve())
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
