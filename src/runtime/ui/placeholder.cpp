// Placeholder until the windowing runtime lands.
