// Placeholder: implemented with the builder.
