"""The Python examples run end to end, as a user runs them."""

import os
import pathlib
import subprocess
import sys

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples" / "python"


def run(script, *args):
    done = subprocess.run([sys.executable, str(EXAMPLES / script), *args], capture_output=True,
                          text=True, env=dict(os.environ), timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_the_readme_example_prints_both_areas():
    assert run("readme_example.py") == "area = 9\narea = 16\n"


def test_the_worksheet_recomputes_only_what_an_edit_reaches():
    out = run("worksheet.py", str(EXAMPLES / "trip.sheet"),
              "--set", "8: travellers = 2", "--set", "2: distance_km = 640",
              "--set", "8: travellers = 0")
    sheet, first, second, third = out.split("\n\n")
    assert "  10  share = round(total / travellers,…  38.85" in sheet
    assert first.splitlines()[1] == "recomputed 3 of 12 cells:"
    assert [line.split()[0] for line in first.splitlines()[2:]] == ["8", "10", "13"]
    # kind comes out "long" again, so title, which reads only kind, is kept.
    assert [line.split()[0] for line in second.splitlines()[2:]] == [
        "2", "5", "6", "9", "10", "11", "13"]
    assert "#error: 'share': float division by zero" in third


def test_the_worksheet_refuses_code_that_is_not_an_expression(tmp_path):
    sheet = tmp_path / "bad.sheet"
    sheet.write_text('a = __import__("os").getcwd()\nb = [1, 2]\nc = a\n')
    rows = run("worksheet.py", str(sheet)).splitlines()
    assert "#error: not allowed in a cell: __import__('os').getcwd()" in rows[0]
    assert "#error: not allowed in a cell: [1, 2]" in rows[1]
    assert "#error: 'a': not allowed" in rows[2]
