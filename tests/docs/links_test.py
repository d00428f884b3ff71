#!/usr/bin/python3
"""Every relative link and picture in README.md and docs/*.md leads to a file that exists, and
every #anchor to a heading of that file (as GitHub names headings). Links to web addresses are
not followed.

usage: links_test.py SOURCE_DIR
"""
import re
import sys
from pathlib import Path

from check_report import report

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def prose(text):
    """The text without fenced or indented code blocks and inline code, where brackets are code."""
    text = re.sub(r"^```.*?^```", "", text, flags=re.S | re.M)
    text = re.sub(r"^(?: {4}|\t).*$", "", text, flags=re.M)
    return re.sub(r"`[^`\n]*`", "", text)


def anchors(page):
    """The anchors GitHub gives a page's headings: lower case, punctuation dropped, spaces to
    hyphens, a repeated one numbered."""
    seen = {}
    for heading in re.findall(r"^#{1,6} +(.+?) *#*$", prose(page.read_text(encoding="utf-8")), re.M):
        slug = re.sub(r"[^\w\- ]", "", heading.replace("`", "").strip().lower()).replace(" ", "-")
        seen[slug] = seen.get(slug, -1) + 1
        yield slug if seen[slug] == 0 else f"{slug}-{seen[slug]}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    source_dir = Path(sys.argv[1]).resolve()
    pages = [source_dir / "README.md", *sorted((source_dir / "docs").glob("*.md"))]
    failures, checked = [], 0

    for page in pages:
        for target in LINK.findall(prose(page.read_text(encoding="utf-8"))):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue
            checked += 1
            path_text, _, anchor = target.partition("#")
            linked = (page.parent / path_text).resolve() if path_text else page
            where = f"{page.relative_to(source_dir)}: {target}"
            if not linked.exists():
                failures.append(f"{where}: no such file")
            elif anchor and (linked.suffix != ".md" or anchor not in set(anchors(linked))):
                failures.append(f"{where}: no heading with that anchor in {linked.name}")

    return report(failures, f"{checked} relative links in {len(pages)} pages resolve")


if __name__ == "__main__":
    sys.exit(main())
