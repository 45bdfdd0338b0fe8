
if @numrows > 0
  update CP_ITEM set ITEM_STATE = 'P'
    from deleted
    inner join CP_ITEM on CP_ITEM.CP_ITEM_ID = deleted.CP_ITEM_ID
