#!/usr/bin/env python3
"""Writes the register-convention thunks (GNU assembler, i386) and the module
definition file of Quendra_Pro.drv from the export table.

    gen_thunks.py TABLE THUNKS.S MODULE.def

Each thunk takes the first three 32-bit parameters from EAX, EDX and ECX and the
rest from the stack (declaration order: the last one nearest the return address;
Doubles always there), realigns the stack to 16 bytes (a host may call with it
4-byte aligned), calls the cdecl C++ export with the same parameters, gives the
result back in EAX (a Boolean in AL), keeps EBX, ESI, EDI and EBP and removes its
stack parameters (ret N).
"""
import sys

REGISTERS = ["%eax", "%edx", "%ecx"]
SIZES = {"I": 4, "B": 4, "H": 4, "P": 4, "S": 4, "Z": 4, "D": 8}
RESULTS = {"-", "I", "B", "H"}


class Export:
    def __init__(self, ordinal, name, target, result, params):
        self.ordinal, self.name, self.target, self.result, self.params = ordinal, name, target, result, params

    def placement(self):
        """(param, kind, where) in declaration order; where is a register or a stack offset from EBP."""
        regs = list(REGISTERS)
        placed = []
        for pname, kind in self.params:
            if kind != "D" and regs:
                placed.append([pname, kind, regs.pop(0)])
            else:
                placed.append([pname, kind, None])
        # The last stack parameter lies nearest the return address, at 8(%ebp) after the prologue.
        offset = 8
        for p in reversed(placed):
            if p[2] is None:
                p[2] = offset
                offset += SIZES[p[1]]
        return placed, offset - 8


def parse(path):
    exports = []
    seen_names, seen_ordinals = set(), set()
    with open(path) as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) < 3:
                sys.exit(f"{path}:{n}: ordinal, name and result expected")
            ordinal, name, result = fields[0], fields[1], fields[2]
            target = name
            if "=" in name:
                name, target = name.split("=", 1)
            if result not in RESULTS:
                sys.exit(f"{path}:{n}: unknown result kind {result}")
            params = []
            for p in fields[3:]:
                pname, _, kind = p.partition(":")
                if kind not in SIZES:
                    sys.exit(f"{path}:{n}: unknown parameter kind in {p}")
                params.append((pname, kind))
            if ordinal != "-":
                if not ordinal.isdigit() or ordinal in seen_ordinals:
                    sys.exit(f"{path}:{n}: bad or repeated ordinal {ordinal}")
                seen_ordinals.add(ordinal)
            if name in seen_names:
                sys.exit(f"{path}:{n}: repeated name {name}")
            seen_names.add(name)
            exports.append(Export(ordinal, name, target, result, params))
    return exports


def thunk(e):
    placed, stack_bytes = e.placement()
    block = sum(SIZES[k] for _, k, _ in placed)
    block = (block + 15) // 16 * 16
    label = f"_thunk_{e.name}"
    out = [f"    .globl {label}", f"    .def {label}; .scl 2; .type 32; .endef", f"{label}:",
           "    pushl %ebp", "    movl %esp, %ebp", "    pushl %ebx", "    pushl %esi", "    pushl %edi",
           "    andl $-16, %esp"]
    if block:
        out.append(f"    subl ${block}, %esp")
    # Registers first: after them EAX is free to carry the stack parameters.
    arg = 0
    moves = []
    for pname, kind, where in placed:
        moves.append((arg, kind, where))
        arg += SIZES[kind]
    for at, kind, where in moves:
        if isinstance(where, str):
            if kind == "B":
                low = {"%eax": "%al", "%edx": "%dl", "%ecx": "%cl"}[where]
                out.append(f"    movzbl {low}, {where}")
            out.append(f"    movl {where}, {at}(%esp)")
    for at, kind, where in moves:
        if isinstance(where, int):
            if kind == "D":
                out += [f"    movl {where}(%ebp), %eax", f"    movl %eax, {at}(%esp)",
                        f"    movl {where + 4}(%ebp), %eax", f"    movl %eax, {at + 4}(%esp)"]
            elif kind == "B":
                out += [f"    movzbl {where}(%ebp), %eax", f"    movl %eax, {at}(%esp)"]
            else:
                out += [f"    movl {where}(%ebp), %eax", f"    movl %eax, {at}(%esp)"]
    out.append(f"    call _{e.target}")
    if e.result == "B":
        out.append("    movzbl %al, %eax")
    out += ["    leal -12(%ebp), %esp", "    popl %edi", "    popl %esi", "    popl %ebx", "    popl %ebp"]
    out.append(f"    ret ${stack_bytes}" if stack_bytes else "    ret")
    return out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    table, asm_path, def_path = sys.argv[1:]
    exports = parse(table)
    lines = ["# Written by tools/win32_thunks/gen_thunks.py from the export table; do not edit.",
             "    .text", "    .p2align 4"]
    for e in exports:
        lines += thunk(e) + ["    .p2align 4"]
    with open(asm_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(def_path, "w") as f:
        f.write("; Written by tools/win32_thunks/gen_thunks.py from the export table; do not edit.\n")
        f.write('LIBRARY "Quendra_Pro.drv"\nEXPORTS\n')
        for e in sorted((e for e in exports if e.ordinal != "-"), key=lambda e: int(e.ordinal)):
            f.write(f"    {e.name} = thunk_{e.name} @{e.ordinal}\n")


if __name__ == "__main__":
    main()
