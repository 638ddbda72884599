/* Resources of the Windows program that its resource script and its front end both name.
   Plain C preprocessor: the resource compiler reads it too. */
#ifndef VXT_PLATFORM_WIN32_RESOURCE_IDS_H
#define VXT_PLATFORM_WIN32_RESOURCE_IDS_H

/* The program's icon: the lowest id, so Explorer shows it for the executable. It is also the
   picture of the address screens' icon control. */
#define VXT_PROGRAM_ICON 1

#endif
