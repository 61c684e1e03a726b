"""The README's Python example runs as it stands and does what it says."""

import os
import re
import subprocess
import sys

from conftest import SOURCE_DIR


def example():
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
        text = readme.read()
    section = text[text.index("## Using it from Python") :]
    section = section[: section.index("\n## ", 1)]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert len(blocks) == 1
    return blocks[0]


def test_the_readme_example_runs(citybike):
    done = subprocess.run([sys.executable, "-c", example(), citybike], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("would write %s/TARNXML.xml {'products': 5, 'parts': 8," % citybike)
    assert "warning missing-document %s/CityBike.MORProduct 10 instance 'Light.1'" % citybike in done.stdout
    assert "wrote %s/TARNXML.xml 8 parts" % citybike in lines
    assert "CityBike product 1 CityBike.MORProduct" in lines
    assert "  Wheel product 2 Wheel.MORProduct" in lines
    assert "differs: 11 nodes removed" in lines
    assert "  removed instance Frame.1 under CityBike" in lines
    assert lines.index("  CityBike > FrontWheel > Rim.1") + 2 == lines.index("  2 in CityBike")
    assert "  removed CityBike: Wheel 2 -> 0" in lines
    assert "links %s/Frame.MORPart present" % citybike in lines
