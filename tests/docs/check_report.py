"""The verdict the documentation checks print: each failure on a line of its own, or one line
saying what was checked; the exit status for sys.exit."""


def report(failures, checked):
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("ok:", checked)
    return 0
