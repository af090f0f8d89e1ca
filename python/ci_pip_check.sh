#!/usr/bin/env bash
# Installs the package with pip into a fresh virtual environment, as a user
# does, and runs one evaluation from outside the source tree.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
python="${PYTHON:-/usr/bin/python3}"
work="$(mktemp -d /tmp/depman-pip.XXXXXX)"
trap 'rm -rf "$work"' EXIT

"$python" -m venv --system-site-packages "$work/venv"
# pip builds from a copy of the tracked files, leaving the checkout as it was.
mkdir "$work/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/src")
"$work/venv/bin/python" -m pip install --no-build-isolation --no-index "$work/src"

cd "$work"
"$work/venv/bin/python" - <<'PY'
import pathlib

import depman

package = pathlib.Path(depman.__file__).parent
assert (package / "py.typed").exists() and (package / "__init__.pyi").exists(), package


class Twice(depman.Action):
    def invoke(self, env):
        return {"y": env.lookup("x")["x"] * 2}

    def get_defs(self):
        return ["y"]


class Input(depman.Action):
    def invoke(self, env):
        return {"x": 21}

    def get_defs(self):
        return ["x"]


with depman.Depman() as doc:
    y = doc.add_after(doc.add_after(0, Input()), Twice())
    assert doc.get_value(y, "y") == 42
print("pip install: depman from", depman.__file__, "evaluates y = 42")
PY
