"""The README's example in Python: `side`, then `area` from it; changing
`side` makes `area` come out anew."""

import depman


class Cell(depman.Action):
    """A cell "name = f(input)": defines `name` and reads `input` (if any) from
    the nearest earlier node that defines it."""

    def __init__(self, name, input_name, f):
        super().__init__()
        self.name, self.input_name, self.f = name, input_name, f

    def invoke(self, env):
        values = env.lookup(self.input_name) if self.input_name else None
        x = values[self.input_name] if values else 0
        return {self.name: self.f(x)}

    def get_defs(self):
        return [self.name]


with depman.Depman() as doc:
    side = doc.add_after(0, Cell("side", None, lambda _: 3))
    area = doc.add_after(side, Cell("area", "side", lambda s: s * s))
    print("area =", doc.get_value(area, "area"))  # 9

    doc.update(side, Cell("side", None, lambda _: 4))
    print("area =", doc.get_value(area, "area"))  # 16
