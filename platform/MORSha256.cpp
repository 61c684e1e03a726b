// Placeholder: implemented with the platform layer.
