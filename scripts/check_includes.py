#!/usr/bin/env python3
"""Checks that no source file under src/ includes a header of a folder it may not use.

The house stands in floors. A folder may include its own headers and those of any folder on a lower
floor; folders on one floor use each other only along the edges listed below. A folder that is not in the
table is an error too, so that a new folder is given its floor here when it is made.

Run from anywhere: scripts/check_includes.py [source root]. Prints every offending include and exits 1.
"""
import os
import re
import sys

# From the ground up. Each floor: a name and its folders (relative to src/).
FLOORS = [
    ('layers', ['Shims/Win32', 'Shims/D3D9', 'Shims/Particles']),
    ('kernel', ['Kernel']),
    ('back-ends, script service, metadata, codecs', [
        'System', 'System/Win32UnicodeSystem', 'System/Win32ThreadSystem', 'System/Win32FileSystem',
        'System/DX9RenderSystem', 'System/OALSoundSystem', 'System/SilentSoundSystem',
        'System/AstralaxParticleSystem', 'Script/Sapline', 'Script', 'Metadata', 'Codecs']),
    ('engine services', ['Services']),
    ('resources', ['Resources', 'Services/Music']),
    ('scene graph', ['Nodes']),
    ('movies', ['Movie']),
    ('script API, platform host', ['ScriptAPI', 'Platform']),
    # Above the scene graph, the movies and the script API, whose account and game interfaces it implements.
    ('application, game and player', ['Game']),
    ('executable', ['Main']),
]

# Uses between folders of one floor: (user, used).
EDGES = {
    ('Shims/D3D9', 'Shims/Win32'),
    # A render, sound or particle back-end implements the system interface above the back-end folders.
    ('System/DX9RenderSystem', 'System'),
    ('System/OALSoundSystem', 'System'),
    ('System/SilentSoundSystem', 'System'),
    ('System/AstralaxParticleSystem', 'System'),
    # The sound system interface names the sound decoder whose output the sound systems play.
    ('System', 'Codecs'),
    # The script service is built on its binding layer.
    ('Script', 'Script/Sapline'),
    # The music amplifier finds its playlists among the resources.
    ('Services/Music', 'Resources'),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def floor_table():
    floors = {}
    for level, (_, folders) in enumerate(FLOORS):
        for folder in folders:
            floors[folder] = level
    return floors


def folder_of(path, floors):
    """The longest folder of the table that holds `path` (relative to src/), or None."""
    parts = path.split('/')[:-1]
    while parts:
        candidate = '/'.join(parts)
        if candidate in floors:
            return candidate
        parts.pop()
    return None


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    src = os.path.join(os.path.abspath(root), 'src')
    floors = floor_table()
    problems = []
    for directory, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(('.h', '.hpp', '.cpp', '.c', '.inl')):
                continue
            path = os.path.join(directory, name)
            rel = os.path.relpath(path, src).replace(os.sep, '/')
            user = folder_of(rel, floors)
            if user is None:
                problems.append('%s: its folder has no floor in scripts/check_includes.py' % rel)
                continue
            with open(path, encoding='utf-8', errors='replace') as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    beside = os.path.normpath(os.path.join(directory, header))
                    if os.path.exists(beside):
                        target = os.path.relpath(beside, src).replace(os.sep, '/')
                    elif os.path.exists(os.path.join(src, header)):
                        target = os.path.normpath(header).replace(os.sep, '/')
                    else:
                        continue  # not one of ours
                    used = folder_of(target, floors)
                    if used is None or used == user:
                        continue
                    if floors[used] < floors[user] or (user, used) in EDGES:
                        continue
                    problems.append('%s:%d: #include "%s": %s (%s) may not use %s (%s)' % (
                        rel, number, header, user, FLOORS[floors[user]][0], used, FLOORS[floors[used]][0]))
    for problem in problems:
        print('check_includes: ' + problem)
    if problems:
        print('check_includes: %d include(s) run against the floors of the house' % len(problems))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
