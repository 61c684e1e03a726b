"""Ctrl-C during a build: a real SIGINT from outside the process stops the
build, build raises KeyboardInterrupt, and the folder is as it was."""

import os
import signal
import subprocess
import sys

from conftest import contents

CHILD = r"""
import sys, time, tarnxml
def progress(phase, count):
    if phase == "building nodes" and count > 0:
        print("building", flush=True)
        time.sleep(600)  # the build waits here until Ctrl-C comes
try:
    tarnxml.build(sys.argv[1], structure=True, progress=progress)
    print("finished")
except KeyboardInterrupt:
    print("interrupted")
"""


def test_ctrl_c_stops_the_build_and_raises(big_job):
    before = contents(big_job)
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, big_job], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline() == "building\n"
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert (out, child.returncode) == ("interrupted\n", 0), err
    assert contents(big_job) == before
