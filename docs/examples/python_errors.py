"""Exceptions both ways: what an action raises leaves the depman call as it
was raised, and misuse of the document raises a Python exception."""

import depman


class Divide(depman.Action):
    def __init__(self, name, top, bottom):
        super().__init__()
        self.name, self.top, self.bottom = name, top, bottom

    def invoke(self, env):
        return {self.name: self.top / self.bottom}

    def get_defs(self):
        return [self.name]


doc = depman.Depman()
h = doc.add_after(0, Divide("q", 1, 0))
try:
    doc.get_value(h, "q")
except ZeroDivisionError as error:
    print("from invoke:", type(error).__name__, error)

doc.update(h, Divide("q", 1, 4))  # the failed node simply runs again
print("q =", doc.get_value(h, "q"))

for misuse in (lambda: doc.add_after(0, "not an action"),
               lambda: doc.add_after(0, Divide("r", 1, 1), newhandle=h),
               lambda: doc.end_batch()):
    try:
        misuse()
    except (TypeError, ValueError, RuntimeError) as error:
        print(type(error).__name__ + ":", error)

print("unknown handle:", doc.get_value(99, "q"), doc.ready(99))
doc.remove(99)  # names no node: changes nothing, raises nothing
doc.unload()
try:
    doc.add_after(0, Divide("q", 1, 2))
except RuntimeError as error:
    print("after unload:", error)
print("handles after unload:", doc.get_handles())
