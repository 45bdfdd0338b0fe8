@irowcnt int
