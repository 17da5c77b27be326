# installation rules: filled below
