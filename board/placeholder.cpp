namespace board_placeholder {}
