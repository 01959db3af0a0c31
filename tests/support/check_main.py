"""What every Python check shares: the failure its checks raise, and the end
of its run, which prints what was seen and PASS, or FAIL and why, and gives
the exit code ctest reads."""


class CheckFailure(Exception):
    pass


def run_checks(checks, work=None):
    """Runs checks(), which returns what was seen (a dict, printed in its
    order) or raises CheckFailure; on a failure names work, the files of
    the run, if given. Returns the exit code: 0 on PASS, 1 on FAIL."""
    try:
        seen = checks()
    except CheckFailure as failure:
        print("FAIL: %s" % failure)
        if work is not None:
            print("(files of the run: %s)" % work)
        return 1
    for key, value in seen.items():
        print("  %s: %s" % (key, value))
    print("PASS")
    return 0
