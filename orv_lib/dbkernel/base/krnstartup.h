#pragma once
// The kernel's start-up: what a program sets up in the kernel library once
// its application object exists, before it makes its first access.

// The program environment (InitEnvironment(readSettings): the program's
// settings file when readSettings, the metadata label translations, the
// placeholder query of stored forms), then the foundation's core
// (InitCommonCore: the interface language, the data-field helpers), then the
// schema engine (InitSchemaEngine: the translation of table descriptions,
// the kernel upgrade steps of every access's self-upgrade, the stand-in's
// dbo.orv_guid()).
void InitDbKernelCore(bool readSettings);
