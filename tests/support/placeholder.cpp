// Placeholder until the loopback site lands.
