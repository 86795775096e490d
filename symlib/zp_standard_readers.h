// Registers the object-file readers and code analysers that the programs
// ship. Called once at start-up by each program; tests install their own.
#pragma once

void ZpRegisterStandardReaders();
