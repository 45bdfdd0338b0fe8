@urowcnt int
