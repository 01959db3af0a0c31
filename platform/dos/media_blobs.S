// The media, embedded from assets/: the picture, then the speech's four
// blocks in reverse order (block 4 first), each on a paragraph boundary.
// The linker script places these sections after the program's segment.
#define BLOB(name, file, skip, count) \
        .section .media.name,"a",@progbits; \
        .balign 16; \
        .incbin file, skip, count

        BLOB(picture, MEDIA_PICTURE, 0, 28752)
        BLOB(speech4, MEDIA_SPEECH, 192000, 40216)
        BLOB(speech3, MEDIA_SPEECH, 128000, 64000)
        BLOB(speech2, MEDIA_SPEECH, 64000, 64000)
        BLOB(speech1, MEDIA_SPEECH, 0, 64000)
        .section .note.GNU-stack,"",@progbits
