#!/usr/bin/python3
"""Compiles the standard-library modules the engine's interpreter loads at start-up, at optimisation
level 2, into a cache folder of the build (never into the system's Python folders): the folder
"python-cache" beside the enginehost executable, which a game folder gets a copy of with the executable.

The embedded interpreter runs with optimisation level 2, writes no compiled files and takes this folder as
its `pycache_prefix`: the compiled file of `/usr/lib/python3.11/pickle.py` is
`CACHE/usr/lib/python3.11/pickle.cpython-311.opt-2.pyc`. The files carry the source's time stamp and size,
so the interpreter's own check falls back to the source when one is stale or missing. The file
`CACHE/cache_tag` names the interpreter version that compiled them (`sys.implementation.cache_tag`, e.g.
"cpython-311"): the engine uses the folder only when its interpreter has the same tag.

    python3.11 -B compile_stdlib.py STDLIB_DIR CACHE_DIR

-B keeps the interpreter running the tool from writing compiled files of its own imports.

Run it with the interpreter version the engine embeds.
"""

import os
import py_compile
import subprocess
import sys

# What the engine's start-up imports from the standard library (the rest of the interpreter's start-up
# modules are frozen or built in), and every codec of the `encodings` package, which scripts may ask for.
START_UP = "import encodings, pickle, codecs, io, abc"


def start_up_sources(stdlib):
    # -B: the probe itself writes no compiled files next to the sources.
    probe = ("import sys; %s; print('\\n'.join(sorted(m.__file__ for m in list(sys.modules.values()) "
             "if getattr(m, '__file__', None))))" % START_UP)
    out = subprocess.run([sys.executable, "-I", "-S", "-B", "-OO", "-c", probe], check=True, capture_output=True,
                         text=True).stdout
    files = {path for path in out.splitlines() if path.endswith(".py") and path.startswith(stdlib + os.sep)}
    encodings = os.path.join(stdlib, "encodings")
    files.update(os.path.join(encodings, name) for name in os.listdir(encodings) if name.endswith(".py"))
    return sorted(files)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    stdlib = os.path.abspath(sys.argv[1])
    cache = os.path.abspath(sys.argv[2])
    if not os.path.isfile(os.path.join(stdlib, "encodings", "__init__.py")):
        print("compile_stdlib: no standard library at %s" % stdlib, file=sys.stderr)
        return 1
    sys.pycache_prefix = cache
    sources = start_up_sources(stdlib)
    if os.path.join(stdlib, "pickle.py") not in sources:
        print("compile_stdlib: %s does not load its start-up modules from %s" % (sys.executable, stdlib),
              file=sys.stderr)
        return 1
    for source in sources:
        py_compile.compile(source, optimize=2, doraise=True,
                           invalidation_mode=py_compile.PycInvalidationMode.TIMESTAMP)
    with open(os.path.join(cache, "compiled.txt"), "w") as listing:
        listing.write("\n".join(sources) + "\n")
    with open(os.path.join(cache, "cache_tag"), "w") as tag:
        tag.write(sys.implementation.cache_tag + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
