"""The suite's figures, one module each, numbered as in the results:
1 start-up (startup), 2 game entry (game_entry, which also runs the figures
measured in its last game window), 3 frames (frames), 4 input (clicks),
5 footprint (footprint), 6 idle and hidden (idle)."""
