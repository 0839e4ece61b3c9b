// Replaced by the chat probe.
