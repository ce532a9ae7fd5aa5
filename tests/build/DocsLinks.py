"""Every relative link of the documentation leads somewhere: the file it
names exists, and the part after '#' is a heading of that file, as GitHub
makes anchors of headings. Links to other sites are not followed.

    python3 DocsLinks.py SOURCE_FOLDER
"""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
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


def broken_links(source):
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
    return wrong


def main():
    wrong = broken_links(pathlib.Path(sys.argv[1]).resolve())
    for line in wrong:
        print(line, file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
