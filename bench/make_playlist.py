#!/usr/bin/env python3
"""Writes a playlist.xml of N items (default 100000) to standard output."""
import sys

n = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
out = sys.stdout
out.write('<?xml version="1.0" encoding="UTF-8"?>\n<playlist>\n')
for i in range(n):
    out.write(f'<item><song src="http://127.0.0.1:8780/tracks/{i}.mp3" track="Трек номер {i}" duration="3:{i % 60:02d}"/>'
              f'<info artist="Исполнитель {i % 500}" album="Альбом {i % 900}"/><itunes link="http://127.0.0.1:8780/t/{i}"/></item>\n')
out.write('</playlist>\n')
