// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_MODULE_HEADER_CHECKS_H_INCLUDED
#define TOLVANIC_MODULE_HEADER_CHECKS_H_INCLUDED

#include "IFileReader.h"

namespace tolvanic
{

/** What the module stream looks at in a file before DUMB reads it: which reader the file's
 *  signature names, whether a signature-less file looks like a 15-sample MOD, and whether
 *  DUMB 0.9.3 can read it at all without crashing, hanging, ending the process or losing
 *  memory. Every function reads from the reader (positions counted from start) and leaves
 *  its position anywhere; the caller seeks back. */
namespace ModuleHeaderChecks
{

/** The module formats, in the order their readers are tried on a file without signature. */
enum EModuleFormat
{
	MODULE_FORMAT_MOD,
	MODULE_FORMAT_XM,
	MODULE_FORMAT_S3M,
	MODULE_FORMAT_IT,
	MODULE_FORMAT_COUNT
};

/** True when the file carries the format's signature: "Extended Module: " at 0 (XM), "SCRM"
 *  at 44 (S3M), "IMPM" at 0 (IT), and for MOD one of the tags at 1080 that DUMB reads as a
 *  module of 31 samples. */
bool carriesSignature(IFileReader* file, int start, EModuleFormat format);

/** False when DUMB's reader for any signature the file carries would divide by zero, stall,
 *  end the process, allocate far more than the file holds or lose memory on it. */
bool isSafeForDumb(IFileReader* file, int start);

/** Whether DUMB's S3M reader may be given the file: false when a pattern, as that reader
 *  reads it, holds an effect number its renderer takes for one that crashes it. */
bool s3mPatternsAreSafe(IFileReader* file, int start);

/** Whether DUMB's MOD reader may be given the file. It takes any file without a known tag as
 *  a 15-sample module, random bytes and photos included; such a file is offered only when
 *  its header is plausible, or when its name ends in ".mod". Tagged files always are, but
 *  for 8-channel Startrekker modules ("FLT8"), which DUMB cannot read without corrupting the
 *  heap. */
bool mayReadAsMod(IFileReader* file, int start);

} // namespace ModuleHeaderChecks

} // namespace tolvanic

#endif
