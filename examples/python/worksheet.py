"""A reactive worksheet of Python expressions on depman.

Every line of a sheet is a cell `name = expression` (blank lines and lines
starting with # are skipped); a name in an expression means the nearest cell
above that defines it. Expressions have numbers, strings, + - * / // % **,
comparisons, and/or/not, `a if c else b`, and min, max, abs and round. They
are parsed with `ast` and evaluated by walking the tree: no code of the sheet
runs as Python.

    worksheet.py SHEET [--set "LINE: name = expression"]...

prints every cell, then applies each --set in turn and prints the cells that
edit computed again.
"""

import argparse
import ast
import operator
import sys

import depman

BINARY = {ast.Add: operator.add, ast.Sub: operator.sub, ast.Mult: operator.mul,
          ast.Div: operator.truediv, ast.FloorDiv: operator.floordiv, ast.Mod: operator.mod,
          ast.Pow: operator.pow}
UNARY = {ast.USub: operator.neg, ast.UAdd: operator.pos, ast.Not: operator.not_}
COMPARE = {ast.Lt: operator.lt, ast.LtE: operator.le, ast.Gt: operator.gt, ast.GtE: operator.ge,
           ast.Eq: operator.eq, ast.NotEq: operator.ne}
FUNCTIONS = {"min": min, "max": max, "abs": abs, "round": round}


class SheetError(Exception):
    pass


def parse_cell(text):
    """(name, expression tree) of a line `name = expression`."""
    try:
        tree = ast.parse(text.strip(), mode="exec")
    except SyntaxError as error:
        raise SheetError(f"not a cell: {text.strip()!r} ({error.msg})") from None
    if (len(tree.body) != 1 or not isinstance(tree.body[0], ast.Assign)
            or len(tree.body[0].targets) != 1 or not isinstance(tree.body[0].targets[0], ast.Name)):
        raise SheetError(f"not a cell `name = expression`: {text.strip()!r}")
    return tree.body[0].targets[0].id, tree.body[0].value


def evaluate(node, lookup):
    """The value of an expression tree; `lookup(name)` gives a name's value."""
    if isinstance(node, ast.Constant) and isinstance(node.value, (int, float, str)):
        return node.value
    if isinstance(node, ast.Name):
        return lookup(node.id)
    if isinstance(node, ast.BinOp) and type(node.op) in BINARY:
        return BINARY[type(node.op)](evaluate(node.left, lookup), evaluate(node.right, lookup))
    if isinstance(node, ast.UnaryOp) and type(node.op) in UNARY:
        return UNARY[type(node.op)](evaluate(node.operand, lookup))
    if isinstance(node, ast.BoolOp):
        # Only the operands needed are evaluated, so only those become dependencies.
        stop = isinstance(node.op, ast.Or)
        for operand in node.values:
            value = evaluate(operand, lookup)
            if bool(value) == stop:
                return value
        return value
    if isinstance(node, ast.Compare) and all(type(op) in COMPARE for op in node.ops):
        left = evaluate(node.left, lookup)
        for op, right_node in zip(node.ops, node.comparators):
            right = evaluate(right_node, lookup)
            if not COMPARE[type(op)](left, right):
                return False
            left = right
        return True
    if isinstance(node, ast.IfExp):
        branch = node.body if evaluate(node.test, lookup) else node.orelse
        return evaluate(branch, lookup)
    if (isinstance(node, ast.Call) and isinstance(node.func, ast.Name)
            and node.func.id in FUNCTIONS and not node.keywords):
        return FUNCTIONS[node.func.id](*(evaluate(arg, lookup) for arg in node.args))
    raise SheetError(f"not allowed in a cell: {ast.unparse(node)}")


class FormulaCell(depman.Action):
    """One line of the sheet: defines its name from its expression."""

    def __init__(self, text):
        super().__init__()
        self.text = text.strip()
        self.name, self.expression = parse_cell(text)

    def invoke(self, env):
        def lookup(name):
            values = env.lookup(name)
            if values is None:
                raise SheetError(f"{name!r} is not defined above")
            value = values[name]
            if isinstance(value, SheetError):
                raise SheetError(f"{name!r}: {value}")
            return value

        try:
            return {self.name: evaluate(self.expression, lookup)}
        except (SheetError, ArithmeticError, TypeError, ValueError) as error:
            return {self.name: SheetError(str(error))}

    def get_defs(self):
        return [self.name]

    def __str__(self):
        return self.text


class Sheet:
    """The cells of a sheet file in a depman document, one node per line."""

    def __init__(self, lines):
        self.doc = depman.Depman()
        self.doc.register_notify(self.on_notice)
        self.computed = []
        self.handles = {}  # line number -> handle
        self.texts = {}  # line number -> the cell's text
        handle = 0
        for number, text in enumerate(lines, start=1):
            if text.strip() and not text.lstrip().startswith("#"):
                handle = self.doc.add_after(handle, FormulaCell(text))
                self.handles[number] = handle
                self.texts[number] = text.strip()

    def on_notice(self, handle, status):
        if status == depman.Status.NODE_COMPUTING:
            self.computed.append(handle)

    def evaluate(self):
        """Brings every cell up to date; the line numbers it computed, in order."""
        self.computed = []
        self.doc.evaluate_all()
        computed = set(self.computed)
        return [number for number, handle in self.handles.items() if handle in computed]

    def set_line(self, number, text):
        if number not in self.handles:
            raise SheetError(f"line {number} holds no cell")
        self.doc.update(self.handles[number], FormulaCell(text))
        self.texts[number] = text.strip()

    def row(self, number):
        cell = self.doc.get_all_values(self.handles[number])
        value = next(iter(cell.values()))
        shown = f"#error: {value}" if isinstance(value, SheetError) else repr(value)
        text = self.texts[number]
        text = text if len(text) <= 34 else text[:33] + "…"
        return f"{number:4}  {text:<34}  {shown}"


def main(argv):
    parser = argparse.ArgumentParser(description="A reactive worksheet on depman.")
    parser.add_argument("sheet")
    parser.add_argument("--set", action="append", default=[], metavar="LINE: name = expression")
    args = parser.parse_args(argv)
    with open(args.sheet, encoding="utf-8") as file:
        sheet = Sheet(file.read().splitlines())
    with sheet.doc:
        sheet.evaluate()
        for number in sheet.handles:
            print(sheet.row(number))
        for edit in args.set:
            number, _, text = edit.partition(":")
            sheet.set_line(int(number), text)
            recomputed = sheet.evaluate()
            print(f"\n> {int(number)}: {text.strip()}")
            print(f"recomputed {len(recomputed)} of {len(sheet.handles)} cells:")
            for line in recomputed:
                print(sheet.row(line))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
