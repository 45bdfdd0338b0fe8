
if @numrows > 0
begin
  /* Мероприятия плана лечения удаленных направлений снова планируются */
  update CP_ITEM set ITEM_STATE = 'P'
    from deleted
    inner join CP_ITEM on CP_ITEM.CP_ITEM_ID = deleted.CP_ITEM_ID
  update CP_ITEM set ITEM_STATE = 'P'
    from deleted
    inner join CP_ITEM_PATDIREC_DUPLICATES D on D.PATDIREC_ID = deleted.PATDIREC_ID
    inner join CP_ITEM on CP_ITEM.CP_ITEM_ID = D.CP_ITEM_ID
end
/* ========= End of custom trigger section ========= */
