ALTER FUNCTION [dbo].[dmDocRole](@doc_type INT, @tr_id INT, @wh_id INT, @lot_id INT)
RETURNS INT
AS
BEGIN
  declare @Result int
  if @doc_type in (1, 3, 12)
    set @Result = 1
  else if @doc_type in (2, 6, 7, 10, 11, 13)
    set @Result = -1
  else if @doc_type = 4
    -- a move leaves the giving warehouse and enters the receiving one
    select @Result = case when d.DM_WAREHOUSES_ID = @wh_id then -1 else 1 end
      from DM_TRANSFERS t
      inner join DM_DOC d on d.DM_DOC_ID = t.DM_DOC_ID
     where t.DM_TRANSFERS_ID = @tr_id
  else if @doc_type = 8
    -- a retail line bound to a retail item takes away, any other brings back
    select @Result = case when IsNull(t.RETAIL_ITEM_ID, 0) > 0 then -1 else 1 end
      from DM_TRANSFERS t
     where t.DM_TRANSFERS_ID = @tr_id
  else if @doc_type = 9
    -- a revaluation brings the new lot and takes the old one
    select @Result = case when t.DM_LOTS_ID = @lot_id then 1 else -1 end
      from DM_TRANSFERS t
     where t.DM_TRANSFERS_ID = @tr_id
  RETURN @Result
END
