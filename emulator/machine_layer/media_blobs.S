// The media files, embedded into the host program as they are.
        .section .rodata
        .balign 16
        .global kv_picture_data
kv_picture_data:
        .incbin MEDIA_PICTURE
        .balign 16
        .global kv_speech_data
kv_speech_data:
        .incbin MEDIA_SPEECH
        .section .note.GNU-stack,"",@progbits
