CREATE FUNCTION [dbo].[CanDeleteDirAnsw](@ADirAnswId Int)
RETURNS Bit
AS
BEGIN
  -- 1 for an appointment row that exists, is not done and is bound to no
  -- appointment, bill or response record.
  DECLARE @Result Bit
  SET @Result = 0
  IF EXISTS (SELECT * FROM DIR_ANSW
              WHERE DIR_ANSW_ID = @ADirAnswId AND ISNULL(ANSW_STATE, 0) <> 1 AND PLANNING_ID IS NULL
                AND FM_BILL_ID IS NULL AND MOTCONSU_RESP_ID IS NULL)
    SET @Result = 1
  RETURN @Result
END
