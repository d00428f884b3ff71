#!/usr/bin/python3
"""Holds the renderer's documentation to the tool: the options that the built vendrill-render's
--help names, the ones its command-line parser compares arguments with, the ones its manual page
names and the ones in the option table of docs/renderer.md must be the same set; the Standalone's
manual page may name only options of the renderer, and both manual pages carry the project's
version. Every set is read from the files, so an option added in one place and not in the others
fails here.

usage: option_lists_test.py VENDRILL_RENDER SOURCE_DIR VERSION
"""
import re
import subprocess
import sys
from pathlib import Path

from check_report import report

OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def options_in_help(tool):
    """What `vendrill-render --help` names; --help itself, which just answered, counts too."""
    run = subprocess.run([tool, "--help"], capture_output=True, text=True, timeout=30)
    if run.returncode != 0:
        sys.exit(f"FAIL: {tool} --help exited with {run.returncode}: {run.stderr.strip()}")
    return set(OPTION.findall(run.stdout)) | {"--help"}


def options_in_parser(source_dir):
    """The string literals the parser compares arguments with: exactly an option, quoted."""
    found = set()
    for source in sorted((source_dir / "tools" / "render").glob("*.cpp")):
        found |= set(re.findall(r'"(--[a-z][a-z0-9-]*)"', source.read_text(encoding="utf-8")))
    return found


def roff_text(page):
    """A manual page's text with roff's escaped hyphens made plain."""
    return page.read_text(encoding="utf-8").replace("\\-", "-")


def options_in_renderer_page(page):
    """The first cells of the table under "## Options" in docs/renderer.md."""
    text = page.read_text(encoding="utf-8")
    section = re.search(r"^## Options\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if section is None:
        sys.exit(f"FAIL: {page} has no '## Options' section")
    found = set()
    for row in section.group(1).splitlines():
        if row.startswith("|") and not row.startswith("|---"):
            found |= set(OPTION.findall(row.split("|")[1]))
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    tool, source_dir, version = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
    renderer_man = source_dir / "resources" / "linux" / "vendrill-render.1"
    standalone_man = source_dir / "resources" / "linux" / "vendrill.1"
    renderer_page = source_dir / "docs" / "renderer.md"

    sets = {
        "vendrill-render --help": options_in_help(tool),
        "the parser (tools/render/*.cpp)": options_in_parser(source_dir),
        "resources/linux/vendrill-render.1": set(OPTION.findall(roff_text(renderer_man))),
        "docs/renderer.md (## Options)": options_in_renderer_page(renderer_page),
    }
    every = set().union(*sets.values())
    failures = [f"{option} is missing from {where}"
                for option in sorted(every) for where, named in sets.items() if option not in named]

    for option in sorted(set(OPTION.findall(roff_text(standalone_man))) - every):
        failures.append(f"resources/linux/vendrill.1 names {option}, which is no option of vendrill-render")

    for page in (renderer_man, standalone_man):
        heading = next((line for line in roff_text(page).splitlines() if line.startswith(".TH ")), "")
        if f'"Vendrill {version}"' not in heading:
            failures.append(f"{page.name} is headed '{heading}', not for Vendrill {version}")

    return report(failures, f"{len(every)} options, named alike by --help, the parser, the manual page and docs/renderer.md")


if __name__ == "__main__":
    sys.exit(main())
